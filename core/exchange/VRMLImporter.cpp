/*
 * Reads a VRML 2.0 file, plain or gzip-compressed, into a graph of Node objects by recursive
 * descent. Import resets the state, checks the header line, feeds the tokenizer and calls
 * LoadDeclaration until the tokens run out; errors below it travel as exceptions and become one
 * line in errLog. The token loaders that return bool look ahead with PeekToken and return false
 * only with nothing consumed, so that a caller can try the next alternative. Node types come from
 * nodeTypes, which PROTO and EXTERNPROTO extend while reading. FinishNode measures each completed
 * node, since USE shares nodes and a small file can describe a huge expanded tree.
 */
#include "core/exchange/VRMLImporter.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/exchange/VRMLTokenizer.h"
#include "core/base/GZip.h"
#include "core/base/StringUtil.h"
#include "platform/win32/RegularFile.h"

namespace Vy {
namespace VRMLImporterNS {

namespace {

// String resources of the core library for the two header errors.
constexpr UINT kIdsVrml1File = 7023;
constexpr UINT kIdsNotVrml2File = 7024;

const ResourceStringEntry kEnglishStrings[] = {
    {kIdsVrml1File, L"Error: VRML1.0 file"},
    {kIdsNotVrml2File, L"Error: Not VRML2.0 file."},
};

// Runs during static initialisation, so the two texts are registered before LoadHeader asks for
// them. Initialisation within one source file follows the order of definition, so this has to stay
// below kEnglishStrings.
const bool kStringsRegistered = [] {
    RegisterStringTable(L"Vyrenne_core", ResourceModule::Library, ResourceLanguage::English, kEnglishStrings);
    return true;
}();

constexpr const wchar_t* kNullNode = L"NULL";

// Compares against the room left above b rather than adding first, because the sum of two uint64_t
// values would wrap round to a small number. A weight that has reached the maximum stays there.
uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// Increments a nesting counter for the life of a statement.
class NestingGuard
{
public:
    // Counts one more level of recursion and throws once the count passes kMaxNesting, which
    // bounds the use of the call stack.
    explicit NestingGuard(size_t& nesting) : m_nesting(nesting)
    {
        if (++m_nesting > VRMLImporter::kMaxNesting)
        {
            // The destructor does not run for an object whose constructor throws, so the increment
            // has to be undone here to leave the counter balanced.
            --m_nesting;
            throw nesting_too_deep();
        }
    }
    ~NestingGuard() { --m_nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    size_t& m_nesting;
};

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// The log line of an exception that ended the parse (empty for a cancel).
std::wstring ParseErrorText(std::exception_ptr error, const std::wstring& path)
{
    // Rethrowing is the way to get at the type behind an exception_ptr: each catch clause below
    // picks the text for one kind of error, and the last one takes everything else, a failed
    // allocation included.
    try
    {
        std::rethrow_exception(error);
    }
    catch (const invalid_number& e)
    {
        return L"Error: invalid number [" + e.token + L"] on line " + std::to_wstring(e.line) + L" of " + path;
    }
    catch (const reach_eof&)
    {
        return L"Error: Unexpected EOF";
    }
    catch (const unexpected_token& e)
    {
        return L"Error: Unexpected token [" + e.token + L"]";
    }
    catch (const illegal_field_type& e)
    {
        return L"Error: illegal field type [" + e.name + L"]";
    }
    catch (const invalid_def_declaration&)
    {
        return L"Error: invalid DEF element";
    }
    catch (const unknown_node_field& e)
    {
        // The Japanese text says that the given word, on the given line, is not a field of the
        // named node.
        return std::to_wstring(e.line) + L"行目の " + e.field + L" は " + e.node + L" ノードのフィールドではありません";
    }
    catch (const invalid_SFNode_value& e)
    {
        return L"Error: invalid SFNode [" + e.token + L"]";
    }
    catch (const invalid_USE_reference& e)
    {
        return L"Error: invalid USE reference [" + e.name + L"]";
    }
    catch (const nesting_too_deep&)
    {
        return L"Error: Nodes are nested too deeply";
    }
    catch (const cancel_exception&)
    {
        // A cancel adds no text to the log, yet Import still returns false for it.
        return std::wstring();
    }
    catch (...)
    {
        return L"Error: Exception has occured.";
    }
}

} // namespace

// Decimal numbers as the Windows run-time library reads them: leading blanks,
// an optional sign, digits with an optional '.' and an optional exponent; the
// longest such prefix counts, anything else reads as 0. No hexadecimal, no
// "inf" or "nan". A value too large for a double is +-HUGE_VAL, one too small
// is 0.
double ParseVRMLDouble(const std::wstring& token)
{
    size_t i = 0;
    while (i < token.size() && IsBlank(token[i]))
        ++i;
    // The number is collected as narrow text for from_chars, without its sign, because from_chars
    // accepts no leading plus and the minus is applied at the end. Only ASCII digits, '.', 'e' and
    // '-' get in, so the casts to char lose nothing.
    std::string text;
    bool negative = false;
    if (i < token.size() && (token[i] == L'+' || token[i] == L'-'))
        negative = token[i++] == L'-';
    size_t digits = 0;
    long long magnitude = 0; // decimal position of the first significant digit
    bool significant = false;
    long long integerDigits = 0;
    while (i < token.size() && IsDigit(token[i]))
    {
        if (token[i] != L'0' || significant)
        {
            significant = true;
            ++integerDigits;
        }
        text.push_back(static_cast<char>(token[i++]));
        ++digits;
    }
    long long leadingFractionZeros = 0;
    if (i < token.size() && token[i] == L'.')
    {
        text.push_back('.');
        ++i;
        while (i < token.size() && IsDigit(token[i]))
        {
            // Zeros between the point and the first nonzero digit are counted only while no
            // significant digit has been seen: 0.0012 gives 2, and 1.0012 gives 0.
            if (!significant)
            {
                if (token[i] == L'0')
                    ++leadingFractionZeros;
                else
                    significant = true;
            }
            text.push_back(static_cast<char>(token[i++]));
            ++digits;
        }
    }
    // At least one digit is needed before or after the point, so an empty token, a lone sign or a
    // lone point reads as plain 0.
    if (digits == 0)
        return 0.0;
    long long exponent = 0;
    if (i < token.size() && (token[i] == L'e' || token[i] == L'E'))
    {
        size_t j = i + 1;
        bool negativeExponent = false;
        if (j < token.size() && (token[j] == L'+' || token[j] == L'-'))
            negativeExponent = token[j++] == L'-';
        // The exponent counts only when a digit follows it. For "2e+" nothing after the 2 is added
        // to the text, and the result is 2.
        if (j < token.size() && IsDigit(token[j]))
        {
            text.push_back('e');
            if (negativeExponent)
                text.push_back('-');
            while (j < token.size() && IsDigit(token[j]))
            {
                // The cap keeps a very long exponent from overflowing: the number stops growing
                // once it has reached 100000, so it never exceeds 999999. The text still receives
                // every digit, so from_chars sees the exponent as written.
                if (exponent < 100000)
                    exponent = exponent * 10 + (token[j] - L'0');
                text.push_back(static_cast<char>(token[j++]));
            }
            if (negativeExponent)
                exponent = -exponent;
        }
    }
    // A zero mantissa is settled before the exponent matters, so "0e999999" is 0 and "-0" keeps
    // its sign.
    if (!significant)
        return negative ? -0.0 : 0.0;
    // Tells an overflow from an underflow, as from_chars reports both with the same error code.
    // "123e400" gives 400 + 3 = 403, which is positive and so becomes infinity; "0.001e-400" gives
    // -400 - 2 = -402 and becomes 0.
    magnitude = exponent + (integerDigits > 0 ? integerDigits : -leadingFractionZeros);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range)
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (error != std::errc())
        value = 0.0;
    return negative ? -value : value;
}

// Demands that the whole token is a decimal number, where ParseVRMLDouble settles for the longest
// prefix. "1.", ".5" and "-3e2" pass; "1e", "1.5x", an empty token and a token with a leading
// blank do not.
bool IsVRMLFloatToken(const std::wstring& token)
{
    size_t i = 0;
    if (i < token.size() && (token[i] == L'+' || token[i] == L'-'))
        ++i;
    size_t digits = 0;
    while (i < token.size() && IsDigit(token[i]))
        ++i, ++digits;
    if (i < token.size() && token[i] == L'.')
        for (++i; i < token.size() && IsDigit(token[i]); ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < token.size() && (token[i] == L'e' || token[i] == L'E'))
    {
        ++i;
        if (i < token.size() && (token[i] == L'+' || token[i] == L'-'))
            ++i;
        size_t exponentDigits = 0;
        while (i < token.size() && IsDigit(token[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    return i == token.size();
}

// Decides whether the whole token is an integer, decimal or hexadecimal, and leaves value
// untouched when it returns false. A decimal number too large for an int still counts as one and
// arrives clamped: "3000000000" gives 2147483647.
bool ParseVRMLIntToken(const std::wstring& token, int& value)
{
    size_t i = 0;
    if (i < token.size() && (token[i] == L'+' || token[i] == L'-'))
        ++i;
    // At least one character must follow the prefix. A bare "0x" therefore goes to the decimal
    // branch, where the x makes it fail.
    const bool hexadecimal = token.size() > i + 2 && token[i] == L'0' && (token[i + 1] == L'x' || token[i + 1] == L'X');
    if (!hexadecimal)
    {
        if (i == token.size() || !std::all_of(token.begin() + std::ptrdiff_t(i), token.end(), IsDigit))
            return false;
        value = ParseVRMLInt(token);
        return true;
    }
    // Hexadecimal (as VRML allows for integers, pixel values in particular):
    // the bits of a 32-bit value, so 0xFFFFFFFF is -1.
    unsigned long long bits = 0;
    for (size_t j = i + 2; j < token.size(); ++j)
    {
        const wchar_t c = token[j];
        const int digit = IsDigit(c) ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10 : c >= L'A' && c <= L'F' ? c - L'A' + 10 : -1;
        if (digit < 0)
            return false;
        // Each digit shifts in four bits, and the minimum holds any excess at a value above 32
        // bits. Once past 0xFFFFFFFF the number cannot fall back below it, so a long token cannot
        // wrap round into a valid one, while leading zeros do no harm: "0x00000000FF" is 255.
        bits = std::min<unsigned long long>((bits << 4) | static_cast<unsigned>(digit), 0x1FFFFFFFFull);
    }
    if (bits > 0xFFFFFFFFull)
        return false;
    const auto word = static_cast<int32_t>(static_cast<uint32_t>(bits));
    // The negation is done in unsigned arithmetic because negating INT_MIN as an int would
    // overflow. "-0x1" gives -1, and "-0x80000000" gives INT_MIN again.
    value = token[0] == L'-' ? static_cast<int>(0u - static_cast<uint32_t>(word)) : word;
    return true;
}

// Integers as the Windows run-time library reads them: leading blanks, an
// optional sign and decimal digits up to the first other character;
// 0 without digits; values beyond 32 bits clamp to INT_MIN or INT_MAX.
int ParseVRMLInt(const std::wstring& token)
{
    size_t i = 0;
    while (i < token.size() && IsBlank(token[i]))
        ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == L'+' || token[i] == L'-'))
        negative = token[i++] == L'-';
    long long value = 0;
    // One more than INT_MAX, so that "-2147483648" keeps its exact value; without the minus sign
    // the final clamp brings it down to 2147483647. Holding the value at this limit after every
    // digit also keeps the multiplication by ten within range for a token of any length.
    constexpr long long kLimit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    while (i < token.size() && IsDigit(token[i]))
    {
        value = std::min(kLimit, value * 10 + (token[i++] - L'0'));
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

VRMLImporter::VRMLImporter() = default;

VRMLImporter::~VRMLImporter() = default;

// Drops everything an earlier import left behind, so that one importer can read several files in
// turn. The measures and the prototype bodies are keyed by node address and have to go together
// with the nodes: an address used again by a new node would otherwise match an old entry.
void VRMLImporter::Initialize()
{
    // Emptying the text does not reset the stream's error flags; the clear on the next line does.
    errLog.str(std::wstring());
    errLog.clear();
    nodeTypes.clear();
    defNodes.clear();
    openDefNames.clear();
    rootNodes.clear();
    filePath.clear();
    measures.clear();
    uniqueWeight = 0;
    nesting = 0;
    droppedFaces = 0;
    unreadNodes.clear();
    prototypes.clear();
    prototypeBodies.clear();
    // LoadNode accepts only types found in nodeTypes, which was emptied above, so this has to come
    // after that and before any node is read.
    SetupVRMLDefalutNodes();
}

// Returns true only when every declaration up to the end of the file was read. After a failure
// errLog holds the reason, and the root nodes read before the error stay in rootNodes until the
// next Initialize.
bool VRMLImporter::Import(const char* path, VRMLImporterProgressObserver& progress)
{
    (void)kStringsRegistered;
    Initialize();
    observer = &progress;
    // Has to follow Initialize, which empties filePath. A null path becomes an empty one.
    filePath = path ? path : "";
    VRMLTokenizer tokens;
    const std::wstring widePath = CreateUnicodeString(filePath);

    // Regular files only: a FIFO would wait for ever, a device such as
    // /dev/zero never end.
    std::ifstream file;
    if (!OpenRegularInput(filePath, file))
    {
        errLog << L"Error: Cannot open " << widePath;
        return false;
    }
    const int first = file.get();
    const int second = file.get();
    // A file of fewer than two bytes has set the end-of-file and fail flags by now, and the seek
    // back to the start would fail with them still set.
    file.clear();
    file.seekg(0);
    // 1F 8B are the two bytes that open every gzip file.
    if (first == 0x1F && second == 0x8B)
    {
        std::deque<BYTE> text;
        bool tooLarge = false;
        bool inflated = false;
        try
        {
            inflated = GZipDecompress(filePath, text, kMaxInflatedBytes, &tooLarge);
        }
        catch (const std::bad_alloc&)
        {
            errLog << L"Error: Cannot decompress by gzip " << widePath << L": not enough memory";
            return false;
        }
        if (!inflated)
        {
            // The 2 GiB in the message is written out, so it has to change together with
            // kMaxInflatedBytes.
            errLog << L"Error: Cannot decompress by gzip " << widePath
                   << (tooLarge ? L": it inflates to more than 2 GiB" : L": the compressed data is damaged");
            return false;
        }
        // The search for the end of the line stops after kMaxHeaderLine bytes, so a text without
        // line breaks is not scanned or copied whole just to test its header.
        const auto headerEnd = text.begin() + std::ptrdiff_t(std::min(text.size(), kMaxHeaderLine));
        const auto lineEnd = std::find_if(text.begin(), headerEnd, [](BYTE b) { return b == '\n' || b == '\r'; });
        const std::string firstLine(text.begin(), lineEnd);
        if (!LoadHeader(firstLine))
            return false;
        // The buffer goes to the tokenizer complete with its header line, whereas the stream of
        // the branch below already stands behind that line.
        tokens.SetBuffer(text);
    }
    else
    {
        // The header line is short; a line without an end is not read
        // further than a header could be long.
        std::string firstLine;
        for (int c = file.get(); c != std::char_traits<char>::eof() && c != '\n' && c != '\r' &&
                                 firstLine.size() < kMaxHeaderLine;
             c = file.get())
            firstLine.push_back(static_cast<char>(c));
        if (!LoadHeader(firstLine))
            return false;
        tokens.ReadStream(file);
    }

    try
    {
        while (tokens.HasMoreTokens())
        {
            // Tokens remain but none of the three kinds of declaration matches, as with a stray
            // "}" at the top level.
            if (!LoadDeclaration(tokens))
            {
                errLog << L"Error: invalid vrml declaration";
                return false;
            }
        }
    }
    catch (...)
    {
        errLog << ParseErrorText(std::current_exception(), widePath);
        return false;
    }
    return true;
}

// Only the start of the line is compared, so any text after "#VRML V2.0 utf8" is accepted. A line
// shorter than the prefix simply compares unequal.
bool VRMLImporter::LoadHeader(const std::string& firstLine)
{
    // A byte-order mark, as editors save UTF-8, opens the file and is no
    // part of the header; an empty first line is no header either.
    const std::string line = firstLine.compare(0, 3, kUtf8ByteOrderMark) == 0 ? firstLine.substr(3) : firstLine;
    if (line.compare(0, 15, "#VRML V2.0 utf8") == 0)
        return true;
    if (line.compare(0, 10, "#VRML V1.0") == 0)
        errLog << LoadResourceString(kIdsVrml1File);
    else
        errLog << LoadResourceString(kIdsNotVrml2File);
    return false;
}

void VRMLImporter::LoadVRMLScene(TokenStream& tokens)
{
    while (LoadDeclaration(tokens))
    {
    }
}

// Tries a node, then a prototype, then a route. False means that the next token starts none of
// them and is still unread, which is how the body of a PROTO finds its closing brace.
bool VRMLImporter::LoadDeclaration(TokenStream& tokens)
{
    NodePtr node;
    if (LoadNodeDeclaration(tokens, node))
    {
        // The pointer can be empty: NULL is accepted wherever a node may stand, so code that walks
        // rootNodes has to allow for it.
        rootNodes.push_back(node);
        return true;
    }
    if (LoadProtoDeclaration(tokens))
        return true;
    return LoadRouteDeclaration(tokens);
}

// Handles DEF and USE around a node and counts the nesting for each level of recursion. USE hands
// out the same Node object, not a copy, so the result is a graph in which one node can have
// several parents.
bool VRMLImporter::LoadNodeDeclaration(TokenStream& tokens, NodePtr& node)
{
    const NestingGuard guard(nesting);
    const std::wstring token = tokens.PeekToken();
    if (token == L"DEF")
    {
        tokens.SkipToken();
        const std::wstring name = tokens.NextToken();
        // The name counts as open while its node is being read. A USE of it from inside that node
        // then yields an empty pointer instead of an error, and no node can come to contain
        // itself.
        openDefNames.insert(name);
        if (!LoadNode(tokens, node))
            throw invalid_def_declaration();
        openDefNames.erase(name);
        // Entered only when the node is complete. A later DEF of the same name takes over for the
        // USEs that follow it, while earlier ones keep the node they were given.
        defNodes[name] = node;
        return true;
    }
    if (token == L"USE")
    {
        tokens.SkipToken();
        const std::wstring name = tokens.NextToken();
        // Finished definitions come first: inside a second DEF of a name, a USE of that name still
        // finds the node of the first.
        const auto found = defNodes.find(name);
        if (found != defNodes.end())
        {
            node = found->second;
            return true;
        }
        if (openDefNames.count(name) != 0)
        {
            node.reset();
            return true;
        }
        throw invalid_USE_reference{name};
    }
    return LoadNode(tokens, node);
}

// Reads a Script, a NULL or a node of a known type with its fields in braces. An instance of a
// prototype becomes an ordinary Node carrying the prototype's name; the prototype's body is not
// put in its place here.
bool VRMLImporter::LoadNode(TokenStream& tokens, NodePtr& node)
{
    if (LoadScriptNode(tokens, node))
        return true;
    const std::wstring type = tokens.PeekToken();
    if (type == kNullNode)
    {
        tokens.SkipToken();
        node.reset();
        return true;
    }
    if (nodeTypes.find(NodeClass(type)) == nodeTypes.end())
        return false;
    node = boost::make_shared<Node>(type);
    tokens.SkipToken();
    LoadAndCheckToken(tokens, L"{");
    while (tokens.PeekToken() != L"}")
    {
        // A refusal consumes nothing, so the offending word is still the next token and can go
        // into the exception together with its line.
        if (!LoadNodeGut(tokens, node) && tokens.PeekToken() != L"}")
        {
            const std::wstring word = tokens.PeekToken();
            throw unknown_node_field{type, word, tokens.LineOfLastToken(word)};
        }
    }
    LoadAndCheckToken(tokens, L"}");
    // Must come after the last field, as the measure is taken from the fields. The children were
    // finished earlier, when the recursion into them returned.
    FinishNode(node);
    return true;
}

// Reads one item of a node body: a route, a prototype or a field with its value. False leaves the
// token for the caller to judge, be it the closing brace or an unknown word.
bool VRMLImporter::LoadNodeGut(TokenStream& tokens, NodePtr node)
{
    if (LoadRouteDeclaration(tokens) || LoadProtoDeclaration(tokens))
        return true;
    const auto type = nodeTypes.find(NodeClass(node->typeName));
    if (type == nodeTypes.end())
        return false;
    const std::wstring name = tokens.PeekToken();
    // The lookup object has only its name filled in, and its kind and type are placeholders; this
    // works as long as InterfaceClass is ordered by name alone.
    const auto declaration = type->interfaces.find(InterfaceClass(field, std::wstring(), name));
    if (declaration == type->interfaces.end())
        return false;
    tokens.SkipToken();
    // "IS name" ties the field to the interface of the enclosing prototype. Both words are skipped
    // and nothing is stored, so the node looks as if the field had not been written.
    if (tokens.PeekToken() == L"IS")
    {
        tokens.SkipToken();
        tokens.SkipToken();
        return true;
    }
    boost::any value;
    LoadFieldValue(declaration->fieldType, tokens, value);
    // A field given twice keeps its last value.
    node->fields[name] = std::move(value);
    return true;
}

bool VRMLImporter::LoadScriptNode(TokenStream& tokens, NodePtr& node)
{
    if (tokens.PeekToken() != L"Script")
        return false;
    tokens.SkipToken();
    LoadAndCheckToken(tokens, L"{");
    node = boost::make_shared<Node>(L"Script");
    LoadScriptGuts(tokens, node);
    LoadAndCheckToken(tokens, L"}");
    FinishNode(node);
    return true;
}

// A Script declares its own interface in its body. Those declarations are read to get past them
// and then dropped; only the fields that nodeTypes knows for Script reach the node, through
// LoadNodeGut.
void VRMLImporter::LoadScriptGuts(TokenStream& tokens, NodePtr node)
{
    for (;;)
    {
        const std::wstring token = tokens.PeekToken();
        if (token == L"eventIn" || token == L"eventOut" || token == L"field")
        {
            tokens.SkipToken();
            const std::wstring type = LoadFieldType(tokens);
            LoadId(tokens);
            if (tokens.PeekToken() == L"IS")
            {
                LoadAndCheckToken(tokens, L"IS");
                tokens.SkipToken();
            }
            else if (token == L"field")
            {
                boost::any dropped;
                LoadFieldValue(type, tokens, dropped);
            }
            continue;
        }
        // The first token that fits nothing ends the body. LoadScriptNode then demands "}", so an
        // unknown word in a Script is reported as an unexpected token rather than as an unknown
        // field.
        if (!LoadNodeGut(tokens, node))
            return;
    }
}

// Registers a new node type from a PROTO or EXTERNPROTO, with its interface as the list of fields
// that LoadNodeGut will accept.
bool VRMLImporter::LoadProtoDeclaration(TokenStream& tokens)
{
    const std::wstring keyword = tokens.PeekToken();
    if (keyword != L"PROTO" && keyword != L"EXTERNPROTO")
        return false;
    const NestingGuard guard(nesting);
    tokens.SkipToken();
    const std::wstring name = LoadId(tokens);
    std::vector<InterfaceClass> interfaces;
    LoadAndCheckToken(tokens, L"[");
    if (keyword == L"PROTO")
    {
        LoadInterfaceDeclarations(tokens, interfaces);
        LoadAndCheckToken(tokens, L"]");
        LoadAndCheckToken(tokens, L"{");
        // The body defines the prototype: its nodes join the root nodes (as
        // the dump shows them) but are no part of the scene.
        const size_t roots = rootNodes.size();
        while (LoadDeclaration(tokens))
        {
        }
        // Everything appended to rootNodes since the size was noted belongs to this body,
        // including the nodes of prototypes nested in it.
        for (size_t i = roots; i < rootNodes.size(); ++i)
            prototypeBodies.insert(rootNodes[i].get());
        LoadAndCheckToken(tokens, L"}");
    }
    else
    {
        InterfaceClass declaration(field, std::wstring(), std::wstring());
        while (LoadExternInterfaceDeclaration(tokens, declaration))
            interfaces.push_back(declaration);
        LoadAndCheckToken(tokens, L"]");
        // The url list has to be read to get past it; nothing is fetched, and the type is known by
        // its declared interface alone.
        boost::any addresses;
        LoadFieldValue(L"MFString", tokens, addresses);
    }
    // The type is registered only after the body has been read, so a new prototype cannot contain
    // an instance of itself: its name is still unknown there.
    NodeClass type(name);
    for (const InterfaceClass& declaration : interfaces)
        type.interfaces.insert(declaration);
    // The insertion fails for a name that nodeTypes already holds. The first declaration then
    // stays in force, and the name is not recorded as a prototype by this one.
    if (nodeTypes.insert(std::move(type)).second)
        prototypes.insert(name);
    return true;
}

// Skips a route such as "ROUTE A.x TO B.y", taking one token for each end. Nothing of it is kept.
bool VRMLImporter::LoadRouteDeclaration(TokenStream& tokens)
{
    if (tokens.PeekToken() != L"ROUTE")
        return false;
    tokens.SkipToken();
    tokens.SkipToken();
    LoadAndCheckToken(tokens, L"TO");
    tokens.SkipToken();
    return true;
}

// Stops at the first token that is no interface keyword; the caller then checks that it is the
// closing bracket.
void VRMLImporter::LoadInterfaceDeclarations(TokenStream& tokens, std::vector<InterfaceClass>& interfaces)
{
    InterfaceClass declaration(field, std::wstring(), std::wstring());
    while (LoadInterfaceDeclaration(tokens, declaration))
        interfaces.push_back(declaration);
}

bool VRMLImporter::LoadInterfaceDeclaration(TokenStream& tokens, InterfaceClass& declaration)
{
    if (LoadRestrictedInterfaceDeclaration(tokens, declaration))
        return true;
    if (tokens.PeekToken() != L"exposedField")
        return false;
    tokens.SkipToken();
    std::wstring type = LoadFieldType(tokens);
    std::wstring name = LoadId(tokens);
    boost::any value;
    LoadFieldValue(type, tokens, value);
    declaration = InterfaceClass(exposedField, std::move(type), std::move(name), value);
    return true;
}

// Reads the eventIn, eventOut and field forms. Of these only a field carries a default value,
// which is kept with the declaration.
bool VRMLImporter::LoadRestrictedInterfaceDeclaration(TokenStream& tokens, InterfaceClass& declaration)
{
    const std::wstring keyword = tokens.PeekToken();
    if (keyword == L"eventIn" || keyword == L"eventOut")
    {
        tokens.SkipToken();
        std::wstring type = LoadFieldType(tokens);
        std::wstring name = LoadId(tokens);
        declaration = InterfaceClass(keyword == L"eventIn" ? eventIn : eventOut, std::move(type), std::move(name));
        return true;
    }
    if (keyword == L"field")
    {
        tokens.SkipToken();
        std::wstring type = LoadFieldType(tokens);
        std::wstring name = LoadId(tokens);
        boost::any value;
        LoadFieldValue(type, tokens, value);
        declaration = InterfaceClass(field, std::move(type), std::move(name), value);
        return true;
    }
    return false;
}

// Unlike the interface of a PROTO, that of an EXTERNPROTO gives just kind, type and name. Reading
// a value here would swallow the next declaration.
bool VRMLImporter::LoadExternInterfaceDeclaration(TokenStream& tokens, InterfaceClass& declaration)
{
    const std::wstring keyword = tokens.PeekToken();
    InterfaceKind kind;
    if (keyword == L"eventIn")
        kind = eventIn;
    else if (keyword == L"eventOut")
        kind = eventOut;
    else if (keyword == L"field")
        kind = field;
    else if (keyword == L"exposedField")
        kind = exposedField;
    else
        return false;
    tokens.SkipToken();
    std::wstring type = LoadFieldType(tokens);
    std::wstring name = LoadId(tokens);
    declaration = InterfaceClass(kind, std::move(type), std::move(name));
    return true;
}

// Consumes the token even when it is the wrong one. That does no harm, because the exception ends
// the whole import.
void VRMLImporter::LoadAndCheckToken(TokenStream& tokens, const wchar_t* expected)
{
    std::wstring token = tokens.NextToken();
    if (token != expected)
        throw unexpected_token{std::move(token)};
}

std::wstring VRMLImporter::LoadId(TokenStream& tokens)
{
    return tokens.NextToken();
}

std::wstring VRMLImporter::LoadFieldType(TokenStream& tokens)
{
    return tokens.NextToken();
}

bool VRMLImporter::FindFieldType(const std::wstring& nodeType, const std::wstring& fieldName,
                                 std::wstring& fieldType) const
{
    const auto type = nodeTypes.find(NodeClass(nodeType));
    if (type == nodeTypes.end())
        return false;
    const auto declaration = type->interfaces.find(InterfaceClass(field, std::wstring(), fieldName));
    if (declaration == type->interfaces.end())
        return false;
    fieldType = declaration->fieldType;
    return true;
}

// True says only that the node type declares the name. A declaration made without a default, such
// as an event or an EXTERNPROTO field, returns whatever its InterfaceClass holds, so the caller
// has to check the type of the value. On false the value is unchanged.
bool VRMLImporter::FindFieldDefaultValue(const std::wstring& nodeType, const std::wstring& fieldName,
                                         boost::any& value) const
{
    const auto type = nodeTypes.find(NodeClass(nodeType));
    if (type == nodeTypes.end())
        return false;
    const auto declaration = type->interfaces.find(InterfaceClass(field, std::wstring(), fieldName));
    if (declaration == type->interfaces.end())
        return false;
    value = declaration->value;
    return true;
}

// ------------------------------------------------------------- node measures

void VRMLImporter::FinishNode(const NodePtr& node)
{
    size_t childHeight = 0;
    uint64_t weight = 1;
    uint64_t own = 1;
    // Adds a child in two ways: weight takes the child's whole expanded weight at every use, own
    // just one for the reference. If each node uses the one before it twice, starting from an
    // empty node, the weights run 1, 3, 7, 15 while own runs 1, 3, 3, 3.
    const auto addChild = [&](const NodePtr& child) {
        own = SaturatingAdd(own, 1);
        if (!child)
        {
            weight = SaturatingAdd(weight, 1);
            return;
        }
        const auto found = measures.find(child.get());
        if (found == measures.end())
            return;
        childHeight = std::max(childHeight, found->second.height);
        weight = SaturatingAdd(weight, found->second.weight);
    };
    for (const auto& [name, value] : node->fields)
    {
        (void)name;
        if (const auto* child = boost::any_cast<NodePtr>(&value))
            addChild(*child);
        else if (const auto* children = boost::any_cast<std::vector<NodePtr>>(&value))
            for (const NodePtr& c : *children)
                addChild(c);
        else
        {
            // A list counts its elements, so an empty one adds nothing; a value of any other type
            // counts as one. A node whose only field holds three points weighs 1 + 3 = 4.
            uint64_t count = 1;
            if (const auto* v = boost::any_cast<std::vector<int>>(&value))
                count = v->size();
            else if (const auto* v = boost::any_cast<std::vector<double>>(&value))
                count = v->size();
            else if (const auto* v = boost::any_cast<std::vector<std::wstring>>(&value))
                count = v->size();
            else if (const auto* v = boost::any_cast<std::vector<SFVec2f>>(&value))
                count = v->size();
            else if (const auto* v = boost::any_cast<std::vector<SFVec3f>>(&value))
                count = v->size();
            else if (const auto* v = boost::any_cast<std::vector<SFColor>>(&value))
                count = v->size();
            else if (const auto* v = boost::any_cast<std::vector<SFRotation>>(&value))
                count = v->size();
            weight = SaturatingAdd(weight, count);
            own = SaturatingAdd(own, count);
        }
    }
    // The nesting counter alone does not bound the depth of the graph: a row of top-level nodes,
    // each using the one before it, never nests while parsing but grows one level higher with
    // every node. Code that descends the graph recursively relies on this limit.
    if (childHeight + 1 > kMaxNesting)
        throw nesting_too_deep();
    measures[node.get()] = NodeMeasure{childHeight + 1, weight};
    uniqueWeight = SaturatingAdd(uniqueWeight, own);
}

// Gives 0 for a null pointer and for a node that FinishNode has not measured.
uint64_t VRMLImporter::GetExpandedWeight(const Node* node) const
{
    if (!node)
        return 0;
    const auto found = measures.find(node);
    return found == measures.end() ? 0 : found->second.weight;
}

size_t VRMLImporter::GetHeight(const Node* node) const
{
    const auto found = node ? measures.find(node) : measures.end();
    return found == measures.end() ? 0 : found->second.height;
}

// Sets the limit for an expanded weight in proportion to what the file itself holds, with
// kMinExpansionBound as the floor for small files. The division tests for overflow before the
// multiplication, which would otherwise wrap round to a small limit.
uint64_t ExpansionBound(const VRMLImporter& importer)
{
    const uint64_t unique = importer.GetUniqueWeight();
    const uint64_t scaled =
        unique > std::numeric_limits<uint64_t>::max() / kExpansionFactor ? std::numeric_limits<uint64_t>::max()
                                                                          : unique * kExpansionFactor;
    return std::max(kMinExpansionBound, scaled);
}

} // namespace VRMLImporterNS
} // namespace Vy
