// The tool tips of the toolbar window's buttons, under the buttons' command ids.
#include <windows.h>

namespace {

const PF_STRING_ENTRY kToolbarStrings[] = {
    {1050, "すべてのﾌｧｲﾙを選択"},
    {1059, "選択ｲﾒｰｼﾞの削除"},
    {1063, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞへﾌｧｲﾙを複写"},
    {1062, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞのﾌｧｲﾙを貼付"},
    {1070, "表示の更新"},
    {1051, "ﾌﾟﾛﾊﾟﾃｨ"},
    {1015, "検索"},
    {1016, "後方検索"},
    {1017, "前方検索"},
    {1066, "ﾌｧｲﾙ名でｿｰﾄ"},
    {1067, "ﾌｧｲﾙｻｲｽﾞでｿｰﾄ"},
    {1068, "更新日時でｿｰﾄ"},
    {1069, "ﾌｧｲﾙﾀｲﾌﾟでｿｰﾄ"},
};
PF_STRING_TABLE(kToolbarStrings);

}  // namespace
