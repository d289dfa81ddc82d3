// String resources of the view control's loading.
#include <windows.h>

namespace {

const PF_STRING_ENTRY kViewStrings[] = {
    {310, "読み込みエラー: "},
    {321, "ファイルが読み込めませんでした。"},
};
PF_STRING_TABLE(kViewStrings);

}  // namespace
