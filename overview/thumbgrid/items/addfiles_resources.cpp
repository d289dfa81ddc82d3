// Texts of the adding of files: the duplicate question (shown in dialog 10005), the Esc
// question and the captions of the read and write error boxes.
#include <windows.h>

namespace {

const PF_STRING_ENTRY kAddStrings[] = {
    {10015, "ファイル"},
    {10016, "は既に存在します。\n同じファイル名の場合、新たにサムネイルを追加しますか？"},
    {10019, "ＥＳＣキーが押されました。\n処理を中止しますか？"},
    {10103, "書き込みエラー: "},
    {10107, "中止の確認"},
};
PF_STRING_TABLE(kAddStrings);

}  // namespace
