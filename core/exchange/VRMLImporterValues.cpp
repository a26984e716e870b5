// The value loaders of VRMLImporter: one value of a named field type from the
// token stream.
#include "core/exchange/VRMLImporter.h"

#include <algorithm>
#include <cmath>

#include "core/exchange/VRMLTokenizer.h"
#include "core/base/StringUtil.h"

namespace Vy {
namespace VRMLImporterNS {

namespace {

// Reads a list: one element without brackets, or any number between "[" and
// "]". The closing bracket is recognised only where an element would begin.
template <class T, class ReadElement>
void LoadList(VRMLTokenizer& tokens, std::vector<T>& out, ReadElement readElement)
{
    // The bracket is peeked, not taken, so a bare first element is still there for readElement.
    // Without brackets exactly one element is read: for an MFFloat, "1 2" yields only 1, and 2 is
    // left for whoever reads next.
    if (tokens.PeekToken() != L"[")
    {
        out.push_back(readElement());
        return;
    }
    tokens.SkipToken();
    // The bracket test runs between whole elements, so "[ ]" gives an empty list and "[ 1 2 3 4 5
    // 6 ]" read as MFVec3f gives two. With "[ 1 2 3 4 5 ]" the second element meets "]" where its
    // z should be, and LoadSFFloat throws invalid_number. Each readElement call has to consume at
    // least one token, or this loop would not advance.
    while (tokens.PeekToken() != L"]")
        out.push_back(readElement());
    tokens.SkipToken();
}

} // namespace

void VRMLImporter::ReportProgress(TokenStream& tokens)
{
    // With no observer set, the read can be neither watched nor cancelled from here.
    if (!observer)
        return;
    const std::pair<uint64_t, uint64_t> position(tokens.GetReadPosition(), tokens.GetBuffer().size());
    // The exception unwinds through all the nested loaders at once, so none of them needs to test
    // for a cancel.
    if (!observer->OnProgress(position))
        throw cancel_exception();
}

double VRMLImporter::LoadSFFloat(TokenStream& tokens)
{
    const std::wstring token = tokens.NextToken();
    // A number beyond a double (1e999) is refused like "inf": it would be an
    // infinite coordinate, colour or scale in the model.
    const double value = IsVRMLFloatToken(token) ? ParseVRMLDouble(token) : 0.0;
    // The shape of the token and the size of the number are two separate tests: "abc" fails the
    // first, 1e999 passes it and fails the second. A number too small for a double, such as
    // 1e-999, reads as 0 and is accepted.
    if (!IsVRMLFloatToken(token) || !std::isfinite(value))
        throw invalid_number{token, tokens.LineOfLastToken(token)};
    // Progress is reported only once the token is accepted, so a bad number is raised as
    // invalid_number even if the observer would have asked to stop at the same point.
    ReportProgress(tokens);
    return value;
}

int VRMLImporter::LoadSFInt32(TokenStream& tokens)
{
    const std::wstring token = tokens.NextToken();
    int value = 0;
    // The parser checks and converts in one step: "0xFF" gives 255, 3000000000 clamps to
    // 2147483647, and "1.5" is refused.
    if (!ParseVRMLIntToken(token, value))
        throw invalid_number{token, tokens.LineOfLastToken(token)};
    ReportProgress(tokens);
    return value;
}

// Takes whatever token comes next, without checking for quotes. LoadFieldValue relies on this to
// read the bare word of an SFBool.
std::wstring VRMLImporter::LoadSFString(TokenStream& tokens)
{
    std::wstring token = tokens.NextToken();
    ReportProgress(tokens);
    return token;
}

// The components are read in separate statements because each call consumes a token. Passed as
// constructor arguments, the calls would have no fixed order and x and y could be swapped. The
// same holds for the three loaders below.
void VRMLImporter::LoadSFVec2f(TokenStream& tokens, SFVec2f& value)
{
    value.x = LoadSFFloat(tokens);
    value.y = LoadSFFloat(tokens);
}

void VRMLImporter::LoadSFVec3f(TokenStream& tokens, SFVec3f& value)
{
    value.x = LoadSFFloat(tokens);
    value.y = LoadSFFloat(tokens);
    value.z = LoadSFFloat(tokens);
}

void VRMLImporter::LoadSFColor(TokenStream& tokens, SFColor& value)
{
    value.r = LoadSFFloat(tokens);
    value.g = LoadSFFloat(tokens);
    value.b = LoadSFFloat(tokens);
}

void VRMLImporter::LoadSFRotation(TokenStream& tokens, SFRotation& value)
{
    value.x = LoadSFFloat(tokens);
    value.y = LoadSFFloat(tokens);
    value.z = LoadSFFloat(tokens);
    value.angle = LoadSFFloat(tokens);
}

void VRMLImporter::LoadSFNode(TokenStream& tokens, NodePtr& value)
{
    // This closes the recursion: a node body reads its fields through these loaders, and a
    // node-valued field comes back here to read a whole node statement. On refusal the exception
    // carries the token that is next in the stream.
    if (!LoadNodeDeclaration(tokens, value))
        throw invalid_SFNode_value{tokens.PeekToken()};
}

void VRMLImporter::LoadSFImage(TokenStream& tokens, std::vector<int>& value)
{
    const int width = LoadSFInt32(tokens);
    const int height = LoadSFInt32(tokens);
    LoadSFInt32(tokens); // the component count is not kept
    // An empty image such as "0 0 0" ends here with all three header numbers consumed and no
    // pixels. The test must precede the casts below, since a negative int would turn into a huge
    // unsigned count.
    if (width <= 0 || height <= 0)
        return;
    // 64-bit count; room only for as many pixels as the rest of the text can
    // hold (each takes at least one character and one separator).
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const size_t position = tokens.GetReadPosition();
    // The position is capped at the buffer size so that the unsigned subtraction cannot wrap
    // around.
    const size_t left = tokens.GetBuffer().size() - std::min(position, tokens.GetBuffer().size());
    // A header claiming 100000 x 100000 pixels with 200 characters left reserves 101 entries, not
    // ten billion. The extra one covers a last pixel without a separator: "1 2" is 3 characters,
    // and 3 / 2 + 1 = 2.
    value.reserve(static_cast<size_t>(std::min<uint64_t>(count, left / 2 + 1)));
    // The loop still runs to the claimed count, so when pixels are missing, the first token that
    // is no integer, such as "}", ends the import.
    for (uint64_t i = 0; i < count; ++i)
        value.push_back(LoadSFInt32(tokens));
}

void VRMLImporter::LoadMFColor(TokenStream& tokens, std::vector<SFColor>& value)
{
    LoadList(tokens, value, [&] {
        SFColor element;
        LoadSFColor(tokens, element);
        return element;
    });
}

void VRMLImporter::LoadMFFloat(TokenStream& tokens, std::vector<double>& value)
{
    LoadList(tokens, value, [&] { return LoadSFFloat(tokens); });
}

void VRMLImporter::LoadMFInt32(TokenStream& tokens, std::vector<int>& value)
{
    LoadList(tokens, value, [&] { return LoadSFInt32(tokens); });
}

void VRMLImporter::LoadMFNode(TokenStream& tokens, std::vector<NodePtr>& value)
{
    LoadList(tokens, value, [&] {
        NodePtr element;
        LoadSFNode(tokens, element);
        return element;
    });
}

void VRMLImporter::LoadMFRotation(TokenStream& tokens, std::vector<SFRotation>& value)
{
    LoadList(tokens, value, [&] {
        SFRotation element;
        LoadSFRotation(tokens, element);
        return element;
    });
}

void VRMLImporter::LoadMFString(TokenStream& tokens, std::vector<std::wstring>& value)
{
    // A quoted "]" inside the list does not close it, because string tokens keep their quotes and
    // so differ from the bare bracket.
    LoadList(tokens, value, [&] { return LoadSFString(tokens); });
}

void VRMLImporter::LoadMFVec2f(TokenStream& tokens, std::vector<SFVec2f>& value)
{
    LoadList(tokens, value, [&] {
        SFVec2f element;
        LoadSFVec2f(tokens, element);
        return element;
    });
}

void VRMLImporter::LoadMFVec3f(TokenStream& tokens, std::vector<SFVec3f>& value)
{
    LoadList(tokens, value, [&] {
        SFVec3f element;
        LoadSFVec3f(tokens, element);
        return element;
    });
}

// Chooses the loader by the type's name and thereby fixes which C++ type the boost::any holds;
// GetFieldValue and the dump cast to exactly that type. The value is assigned only after a
// complete read, so an exception leaves the caller's old value in place.
void VRMLImporter::LoadFieldValue(const std::wstring& fieldType, TokenStream& tokens, boost::any& value)
{
    // The argument serves only as a type tag; its value is ignored. The branches need if constexpr
    // because each loader takes a different vector type, and a plain if would not compile.
    const auto list = [&](auto element) {
        std::vector<decltype(element)> values;
        if constexpr (std::is_same_v<decltype(element), SFVec3f>)
            LoadMFVec3f(tokens, values);
        else if constexpr (std::is_same_v<decltype(element), SFVec2f>)
            LoadMFVec2f(tokens, values);
        else if constexpr (std::is_same_v<decltype(element), SFColor>)
            LoadMFColor(tokens, values);
        else if constexpr (std::is_same_v<decltype(element), double>)
            LoadMFFloat(tokens, values);
        else if constexpr (std::is_same_v<decltype(element), int>)
            LoadMFInt32(tokens, values);
        else if constexpr (std::is_same_v<decltype(element), NodePtr>)
            LoadMFNode(tokens, values);
        else if constexpr (std::is_same_v<decltype(element), SFRotation>)
            LoadMFRotation(tokens, values);
        else
            LoadMFString(tokens, values);
        // Moving hands the vector's storage to the any, which spares a copy of long point or index
        // lists.
        value = std::move(values);
    };

    if (fieldType == L"MFVec3f")
        list(SFVec3f());
    else if (fieldType == L"MFVec2f")
        list(SFVec2f());
    else if (fieldType == L"MFColor")
        list(SFColor());
    else if (fieldType == L"MFFloat")
        list(double());
    else if (fieldType == L"MFInt32")
        list(int());
    else if (fieldType == L"MFNode")
        list(NodePtr());
    else if (fieldType == L"MFRotation")
        list(SFRotation());
    else if (fieldType == L"MFString")
        list(std::wstring());
    else if (fieldType == L"SFBool")
        value = LoadSFString(tokens) == L"TRUE";
    else if (fieldType == L"SFColor")
    {
        SFColor color;
        LoadSFColor(tokens, color);
        value = color;
    }
    else if (fieldType == L"SFFloat" || fieldType == L"SFTime")
        value = LoadSFFloat(tokens);
    else if (fieldType == L"SFImage")
    {
        // An image ends up as the same C++ type as an MFInt32, so only the field type name tells
        // the two apart.
        std::vector<int> pixels;
        LoadSFImage(tokens, pixels);
        value = std::move(pixels);
    }
    else if (fieldType == L"SFInt32")
        value = LoadSFInt32(tokens);
    else if (fieldType == L"SFNode")
    {
        NodePtr node;
        LoadSFNode(tokens, node);
        // This copies the pointer, not the node, so a node reached through USE stays one shared
        // object.
        value = node;
    }
    else if (fieldType == L"SFRotation")
    {
        SFRotation rotation;
        LoadSFRotation(tokens, rotation);
        value = rotation;
    }
    else if (fieldType == L"SFString")
        value = LoadSFString(tokens);
    else if (fieldType == L"SFVec2f")
    {
        SFVec2f vector;
        LoadSFVec2f(tokens, vector);
        value = vector;
    }
    else if (fieldType == L"SFVec3f")
    {
        SFVec3f vector;
        LoadSFVec3f(tokens, vector);
        value = vector;
    }
    else
        throw illegal_field_type{fieldType};
}

} // namespace VRMLImporterNS
} // namespace Vy
