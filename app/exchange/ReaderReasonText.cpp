/*
 * Turns the readers' English reasons into Japanese by running a fixed table of regular expressions
 * over the text. The table is compiled once, on the first call, and shared by later calls.
 * ReaderReasonText widens the reason and passes it through the patterns from first to last, each
 * working on what the one before it left. A reason made of several known parts is therefore
 * translated piece by piece, and words that no pattern knows come out untouched. The order of the
 * table is part of its meaning.
 */
#include "app/exchange/ReaderReasonText.h"

#include "core/base/StringUtil.h"

#include <regex>
#include <utility>
#include <vector>

namespace {

// Pattern and Japanese text ($1, $2 … for what the pattern keeps), tried in
// order; each turns every place it matches. The longer texts come before
// the shorter ones they hold.
const std::vector<std::pair<std::wregex, std::wstring>>& Phrases()
{
    // Compiling this many expressions is slow, so it happens in the initialiser of a
    // function-local static. The language lets one thread run it while others wait, and the vector
    // is const afterwards, so concurrent calls can read it without a lock. If a pattern is
    // malformed, std::wregex throws out of the first call, and the next call tries again.
    static const std::vector<std::pair<std::wregex, std::wstring>> phrases = [] {
        // Rules for a new row: the left side is a case-sensitive ECMAScript expression, so literal
        // dots, stars, parentheses and dollars need a backslash. On the right, $ is special too:
        // "$$PIECE" comes out as "$PIECE". The space after "$1" also keeps the number apart from
        // what follows. Captures may change places, as in "the file ends after 3 of 10 records",
        // where $2 (10) is put before $1 (3). Put a row above any other whose pattern matches part
        // of its text: "invalid vertex data" placed before "invalid vertex data size" would leave
        // a stray " size" behind.
        const std::pair<const wchar_t*, const wchar_t*> table[] = {
            // Lines and tokens.
            {LR"(line (\d+) is longer than (\d+) characters)", L"$1 行目が $2 文字を超えています"},
            {LR"(line (\d+) does not follow the STL grammar)", L"$1 行目が STL の文法に従っていません"},
            {LR"(the file ends inside a solid, after line (\d+))", L"solid の途中 ($1 行目の後) でファイルが終わっています"},
            {LR"(the keyword (".*") is not one this reader takes)", L"キーワード $1 は読み込めません"},
            {LR"((".*") is not a number)", L"$1 は数値ではありません"},
            {LR"((".*") is not a finite number)", L"$1 は有限の数ではありません"},
            {LR"((".*") is not a whole number in range)", L"$1 は範囲内の整数ではありません"},
            {LR"(a number does not read)", L"数値を読めません"},
            // The loop file of the 2-D simulations.
            {LR"(the loop file does not begin with its number of points)", L"ループファイルの先頭に点の数がありません"},
            {LR"(the loop file's number of points is not an integer: (.*))", L"ループファイルの点の数が整数ではありません: $1"},
            {LR"(the loop file's number of points is not positive: (.*))", L"ループファイルの点の数が正の数ではありません: $1"},
            {LR"(the loop file ends or holds a non-number after (\d+) of its (\d+) points)",
             L"ループファイルが $2 点のうち $1 点の後で終わっているか、数値でないものを含んでいます"},
            {LR"(point (\d+) of the loop file is not finite)", L"ループファイルの $1 番目の点が有限の数ではありません"},
            // FTF.
            {LR"(the header is not "\$PIECE" and the record count)", L"ヘッダーが \"$$PIECE\" とレコード数ではありません"},
            {LR"(the file ends after (\d+) of (\d+) records)", L"$2 個のレコードのうち $1 個でファイルが終わっています"},
            {LR"(record (\d+) does not follow the FTF layout)", L"$1 番目のレコードが FTF の書式に従っていません"},
            {LR"(record (\d+) is a hole before any body)", L"$1 番目のレコードが母体より前の穴パーツです"},
            {LR"(line (\d+) holds no point)", L"$1 行目に点がありません"},
            {LR"(\bline (\d+))", L"$1 行目"},
            {LR"(\btriangle (\d+))", L"$1 番目の三角形"},
            // 3dm.
            {LR"(your file not found)", L"ファイルが見つからないか、通常のファイルではありません"},
            {LR"(this file contains shorter bytes than header)", L"ファイルがヘッダーより短いです"},
            {LR"(this file may not 3dm file)", L"3dm ファイルではありません"},
            {LR"(fail to read from a binary (file|reader))", L"3dm ファイルとして読めません"},
            {LR"(fail to initialize Quenlar)", L"3dm ファイルを読むライブラリを初期化できません"},
            {LR"(cannot Load file: not enough memory \(an allocation failed\))", L"読み込むためのメモリーが足りません"},
            {LR"(cannot Load file)", L"ファイルを読み込めません"},
            {LR"(cannot open file)", L"ファイルを開けません"},
            {LR"(3dm version (\S+) is not supported\nsupported version is under (\S+)\n?)",
             L"3dm バージョン $1 には対応していません (対応するのは $2 までです)"},
            {LR"(cannot find top asm\. invalid model structure\.)", L"モデルの構造が不正です (最上位のアセンブリがありません)"},
            // Opening and reading.
            {LR"(cannot open Inp file\.)", L"Inp ファイルを開けません"},
            {LR"(cannot open FTF file\.)", L"FTF ファイルを開けません"},
            {LR"(cannot open NPTS file\.)", L"点群ファイルを開けません"},
            {LR"(cannot read Inp file\.)", L"Inp ファイルを読めません"},
            {LR"(cannot open the included file (.+))", L"インクルードファイル $1 を開けません"},
            {LR"(the included file (.+) includes itself)", L"インクルードファイル $1 が自身をインクルードしています"},
            {LR"(an \*Include names no file \(input=\))", L"*Include にファイル名 (input=) がありません"},
            {LR"(cannot read it whole \(it changed while it was read\))", L"読み込み中にファイルが変わったため、全体を読めません"},
            {LR"(cannot open it: )", L"開けません: "},
            {LR"(cannot read it: )", L"読めません: "},
            {LR"(error while reading it: )", L"読み込み中にエラーが発生しました: "},
            {LR"(error while reading it)", L"読み込み中にエラーが発生しました"},
            {LR"(cannot read it|it cannot be read)", L"読めません"},
            {LR"(it is a folder)", L"フォルダーです"},
            {LR"(it is not a regular file)", L"通常のファイルではありません"},
            {LR"(it is larger than (\d+) bytes)", L"$1 バイトを超えています"},
            {LR"(it is too large to read)", L"大きすぎて読めません"},
            {LR"(not enough memory to read it)", L"読み込むためのメモリーが足りません"},
            {LR"(No such file or directory)", L"ファイルまたはフォルダーがありません"},
            {LR"(Permission denied)", L"アクセスが拒否されました"},
            {LR"(Is a directory)", L"フォルダーです"},
            {LR"(the file is empty)", L"ファイルが空です"},
            {LR"(the file has no faces)", L"面がありません"},
            {LR"(there is no model to import into|no file or no model)", L"読み込み先のモデルがありません"},
            {LR"(the model has no root assembly to import into)", L"モデルに読み込み先のルートアセンブリがありません"},
            // STL.
            {LR"(blank lines follow the last solid, which the STL grammar does not allow)",
             L"最後の solid の後に空行があります (STL の文法では許されません)"},
            {LR"(a vertex coordinate is not a finite number|a vertex coordinate is not finite)",
             L"頂点の座標が有限の数ではありません"},
            {LR"(a vertex coordinate is beyond single precision)", L"頂点の座標が単精度の範囲を超えています"},
            {LR"(not text STL, and as binary STL its (\d+) triangles need (\d+) bytes, not the file's (\d+))",
             L"テキスト STL ではなく、バイナリ STL としては $1 個の三角形に $2 バイトが必要ですが、ファイルは $3 バイトです"},
            // PLY.
            {LR"(invalid vertex data size)", L"頂点の数だけの行がありません"},
            {LR"(invalid face data size)", L"面の数だけの行がありません"},
            {LR"(invalid element data size)", L"要素の数だけの行がありません"},
            {LR"(invalid vertex data)", L"頂点のデータが不正です"},
            {LR"(invalid face data)", L"面のデータが不正です"},
            {LR"(invalid header)", L"ヘッダーが不正です"},
            {LR"(invalid type)", L"型が不正です"},
            {LR"(invalid data)", L"データが不正です"},
            {LR"(unknown format)", L"形式が不明です"},
            {LR"(unknown type)", L"型が不明です"},
            // Abaqus.
            {LR"(malformed \*System data \(a number that is not one, or axis points on the origin\))",
             L"*System のデータが不正です (数値でない値、または原点上の軸の点)"},
            {LR"(malformed \*Node data \(a negative node number, or a coordinate that is not a finite number\))",
             L"*Node のデータが不正です (負の節点番号、または有限の数でない座標)"},
            {LR"(malformed \*Element data of type (.*) \(each element is its number and (\d+) node numbers\))",
             L"型 $1 の *Element のデータが不正です (各要素は要素番号と $2 個の節点番号)"},
            {LR"(malformed \*Instance data \(a translation of three numbers, then optionally two points of an axis and an angle\))",
             L"*Instance のデータが不正です (平行移動の 3 つの数、続けて任意で軸の 2 点と角度)"},
            {LR"(\*Node system=(.*) is not read \(only R, C and S\))", L"*Node の system=$1 は読み込めません (R、C、S のみ)"},
            {LR"(an element names a node that its part does not define)",
             L"要素が、そのパートで定義されていない節点を参照しています"},
            {LR"(no element of the solid types C3D4, C3D6, C3D8, C3D10, C3D15 or C3D20)",
             L"ソリッド要素 (C3D4、C3D6、C3D8、C3D10、C3D15、C3D20) がありません"},
            {LR"(no \*Instance places a part that holds elements)", L"要素を持つパートを配置する *Instance がありません"},
            {LR"(every element face lies between two elements)", L"すべての要素面が 2 つの要素の間にあります"},
            {LR"(element types not read:)", L"読み込まなかった要素の型:"},
            {LR"(\((\d+) elements?\))", L"($1 要素)"},
            {LR"(\(none given\))", L"(指定なし)"},
        };
        // A vector keeps the order of the table, which a map sorted or hashed by key would lose.
        std::vector<std::pair<std::wregex, std::wstring>> compiled;
        // The table holds bare pointers to literals; here they become owned objects, a compiled
        // expression and a std::wstring, which is the form std::regex_replace takes at each call.
        for (const auto& [pattern, text] : table)
            compiled.emplace_back(std::wregex(pattern), text);
        return compiled;
    }();
    return phrases;
}

} // namespace

// Works on a widened copy and leaves the caller's string alone. There is no error result: a reason
// that matches nothing is returned in its own words. The first call also pays for compiling the
// table.
std::wstring ReaderReasonText(const std::string& why)
{
    // The patterns are wide because the replacements are Japanese, so the text must be widened
    // before the first of them runs.
    std::wstring text = Vy::CreateUnicodeString(why);
    for (const auto& [pattern, japanese] : Phrases())
        text = std::regex_replace(text, pattern, japanese);
    return text;
}
