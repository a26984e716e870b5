/*
 * Checks that an XML document keeps its content through parsing, editing, saving and reloading,
 * and that it answers bad input with XmlDomError. Content enters as text through LoadXml or as
 * bytes on disk through Load, and leaves through GetXml or Save; the round trips compare the two
 * ends as exact strings. Nodes are made by a document, join its tree through AppendChild or
 * InsertBefore, and are held by handles that stay usable after removal or a reload. Wide and Utf8
 * convert between the byte strings of the folder helper and the wide strings of the document.
 */
#include "core/base/XmlDocument.h"
#include "core/base/XmlDomError.h"
#include "core/base/XmlElement.h"

#include "platform/mfc/CString.h"
#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Vy::XmlDocument;
using Vy::XmlDocumentPtr;
using Vy::XmlDomError;
using Vy::XmlElement;
using Vy::XmlElementPtr;
using Vy::XmlNodePtr;
using Vy::XmlNodeType;
using VyTest::ReadBytes;
using VyTest::TempFolder;
using VyTest::WriteBytes;

// The text passes through a C string, so it ends at the first NUL. A path that needs a NUL inside
// must have it added after the conversion, as the test of unwritable paths does.
std::wstring Wide(const std::string& utf8)
{
    return CString(utf8.c_str()).GetString();
}

std::string Utf8(const std::wstring& text)
{
    return CString(text).ToUtf8();
}

// 模型 (model), 名前 (name), 部品 (part), 子 (child), テキスト (text)
const std::wstring kJapaneseDocument =
    L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    L"<\u6A21\u578B \u540D\u524D=\"\u90E8\u54C1 &amp; &lt;1&gt;\" id=\"7\">\n"
    L"\t<\u5B50>\u30C6\u30AD\u30B9\u30C8</\u5B50>\n"
    L"\t<\u5B50><![CDATA[a<b]]><!-- note --></\u5B50>\n"
    L"</\u6A21\u578B>";

// Takes one document from text to tree, back to text, out to disk and in again. The comparisons
// are exact, so a change in the quotes, escapes or line breaks of the writer fails here.
TEST(XmlDocumentTest, ParsesQueriesAndSavesJapaneseDocuments)
{
    TempFolder folder;
    const XmlDocumentPtr document = XmlDocument::Create();
    document->LoadXml(kJapaneseDocument);

    const XmlElementPtr root = document->GetDocumentElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetTagName(), L"\u6A21\u578B");
    EXPECT_EQ(root->GetAttribute(L"\u540D\u524D"), std::optional<std::wstring>(L"\u90E8\u54C1 & <1>"));
    EXPECT_EQ(root->GetAttribute(L"id"), std::optional<std::wstring>(L"7"));
    EXPECT_EQ(root->GetAttribute(L"missing"), std::nullopt);

    const std::vector<XmlElementPtr> children = root->GetElementsByTagName(L"\u5B50");
    // A wrong count has to stop the test here, because the next lines index both elements.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->GetText(), L"\u30C6\u30AD\u30B9\u30C8");
    EXPECT_EQ(children[1]->GetText(), L"a<b");   // CDATA counts, the comment does not

    // The declaration is the first node; the text between elements is kept.
    const std::vector<XmlNodePtr> top = document->AsNode()->GetChildNodes();
    // The line break between the declaration and the root element makes no node, so there are two
    // nodes at the top and not three.
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]->GetNodeType(), XmlNodeType::ProcessingInstruction);
    EXPECT_EQ(top[0]->GetNodeName(), L"xml");
    // Two child elements plus the three runs of white space before, between and after them: 2 + 3
    // = 5.
    EXPECT_EQ(root->GetChildNodes().size(), 5u);

    // This differs from the input in two places: the declaration comes back in single quotes, and
    // a line break follows the root. Attribute order, escapes, the CDATA section and the comment
    // return as they were given.
    const std::wstring expected =
        L"<?xml version='1.0' encoding='UTF-8'?>\n"
        L"<\u6A21\u578B \u540D\u524D=\"\u90E8\u54C1 &amp; &lt;1&gt;\" id=\"7\">\n"
        L"\t<\u5B50>\u30C6\u30AD\u30B9\u30C8</\u5B50>\n"
        L"\t<\u5B50><![CDATA[a<b]]><!-- note --></\u5B50>\n"
        L"</\u6A21\u578B>\n";
    EXPECT_EQ(document->GetXml(), expected);

    // On disk the document is UTF-8, and reads back to the same document.
    const std::wstring path = Wide(folder.File("\xE6\xA8\xA1\xE5\x9E\x8B.xml"));
    document->Save(path);
    // The bytes must equal the UTF-8 form of the same text, so Save puts no byte-order mark in
    // front.
    EXPECT_EQ(ReadBytes(folder.File("\xE6\xA8\xA1\xE5\x9E\x8B.xml")), Utf8(expected));
    const XmlDocumentPtr reloaded = XmlDocument::Create();
    reloaded->Load(path);
    EXPECT_EQ(reloaded->GetXml(), expected);
}

TEST(XmlDocumentTest, CreatedDocumentsRoundTripThroughText)
{
    const XmlDocumentPtr document = XmlDocument::Create();
    EXPECT_EQ(document->GetDocumentElement(), nullptr);
    // Without a root the text is wholly empty; not even a declaration is written.
    EXPECT_EQ(document->GetXml(), L"");

    const XmlElementPtr root = document->CreateElement(L"\u30E2\u30C7\u30EB");
    document->AsNode()->AppendChild(root);
    // An XML parser turns a raw tab or line break inside an attribute value into a space. The
    // value survives the trip only if the writer emits these characters as character references.
    root->SetAttribute(L"note", L"tab\tline\nquote\" amp& \u00E9");
    // The prefix is not bound to any namespace here. Creating, writing, loading and searching must
    // all accept the full name as it stands.
    const XmlElementPtr child = document->CreateElement(L"ns:item");
    root->AppendChild(child);
    child->SetText(L"<not markup> & \u65E5\u672C");

    const XmlDocumentPtr copy = XmlDocument::Create();
    copy->LoadXml(document->GetXml());
    const XmlElementPtr copyRoot = copy->GetDocumentElement();
    ASSERT_NE(copyRoot, nullptr);
    EXPECT_EQ(copyRoot->GetAttribute(L"note"), std::optional<std::wstring>(L"tab\tline\nquote\" amp& \u00E9"));
    const std::vector<XmlElementPtr> items = copyRoot->GetElementsByTagName(L"ns:item");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->GetText(), L"<not markup> & \u65E5\u672C");
}

TEST(XmlDocumentTest, MalformedOrRefusedDocumentsThrowAndKeepTheContent)
{
    std::wstring deep;   // well-formed, but nested far beyond any real document
    for (int i = 0; i < 5000; ++i)
        deep.insert(deep.size() / 2, L"<d></d>");
    const std::pair<const char*, std::wstring> cases[] = {
        {"empty", L""},
        {"unclosed", L"<a>"},
        {"mismatched", L"<a></b>"},
        {"duplicate attribute", L"<a x='1' x='2'/>"},
        {"undefined entity", L"<a>&undefined;</a>"},
        {"two roots", L"<a/><b/>"},
        {"text only", L"just text"},
        {"bad character reference", L"<a>&#1;</a>"},
        {"internal subset", L"<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>"},
        {"external entity", L"<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><a>&e;</a>"},
        {"external subset", L"<!DOCTYPE a SYSTEM 'http://example.invalid/a.dtd'><a/>"},
        {"entity expansion",
         L"<!DOCTYPE a [<!ENTITY a0 'xxxxxxxxxx'><!ENTITY a1 '&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;'>"
         L"<!ENTITY a2 '&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;'>]><a>&a2;</a>"},
        {"deep nesting", deep},
        {"unpaired surrogate", L"<a>" + std::wstring(1, static_cast<wchar_t>(0xD800)) + L"</a>"},
    };
    const XmlDocumentPtr document = XmlDocument::Create();
    // One document serves all the cases, so it needs content before the first refusal. A load that
    // cleared or replaced the tree before failing would show in the checks that follow it.
    document->LoadXml(L"<kept/>");
    for (const auto& [name, text] : cases)
    {
        EXPECT_THROW(document->LoadXml(text), XmlDomError) << name;
        // Stops the test on a lost root, since the next line reads through the pointer.
        ASSERT_NE(document->GetDocumentElement(), nullptr) << name;
        EXPECT_EQ(document->GetDocumentElement()->GetTagName(), L"kept") << name;
    }
}

// The same two characters are stored in three encodings and must load as the same text, whether
// the encoding is told by a byte-order mark or by the declaration.
TEST(XmlDocumentTest, FilesAreDecodedByTheirOwnEncoding)
{
    TempFolder folder;
    // The UTF-16 bytes contain NULs, so their length is given: 2 for the mark and 2 for each of
    // the 9 characters make 20. Without it the string would end at the first NUL, after 3 bytes.
    const std::pair<const char*, std::string> cases[] = {
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF<r>\xE6\x97\xA5\xE6\x9C\xAC</r>"},
        {"UTF-16LE with byte-order mark", std::string("\xFF\xFE<\0r\0>\0\xE5\x65\x2C\x67<\0/\0r\0>\0", 20)},
        {"Shift_JIS declared", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r>\x93\xFA\x96\x7B</r>"},
    };
    for (const auto& [name, bytes] : cases)
    {
        WriteBytes(folder.File("in.xml"), bytes);
        const XmlDocumentPtr document = XmlDocument::Create();
        document->Load(Wide(folder.File("in.xml")));
        ASSERT_NE(document->GetDocumentElement(), nullptr) << name;
        EXPECT_EQ(document->GetDocumentElement()->GetText(), L"\u65E5\u672C") << name;   // 日本
    }
    // Written again it is UTF-8, and its declaration says so.
    const XmlDocumentPtr document = XmlDocument::Create();
    // The loop leaves the bytes of its last case in in.xml, so this reads the Shift_JIS file. That
    // case must stay last for the changed declaration to be tested.
    document->Load(Wide(folder.File("in.xml")));
    document->Save(Wide(folder.File("out.xml")));
    EXPECT_EQ(ReadBytes(folder.File("out.xml")),
              "<?xml version='1.0' encoding='UTF-8'?>\n<r>\xE6\x97\xA5\xE6\x9C\xAC</r>\n");
}

TEST(XmlDocumentTest, FilesThatCannotBeReadOrWrittenThrow)
{
    TempFolder folder;
    const XmlDocumentPtr document = XmlDocument::Create();
    EXPECT_THROW(document->Load(Wide(folder.File("missing.xml"))), XmlDomError);
    EXPECT_THROW(document->Load(L""), XmlDomError);
    // Gives the document a root, so the refusals below come from the paths and not from an empty
    // document.
    document->LoadXml(L"<a/>");
    EXPECT_THROW(document->Save(Wide(folder.File("no/folder/a.xml"))), XmlDomError);
    // The path names the folder itself, which cannot be opened as a file to write.
    EXPECT_THROW(document->Save(Wide(folder.Path().string())), XmlDomError);
    // Code that took the path as a C string would see only a.xml and write there. The whole path
    // has to be refused instead.
    EXPECT_THROW(document->Save(Wide(folder.File("a.xml")) + std::wstring(1, L'\0') + L"b"), XmlDomError);
    // A failed Save may leave nothing behind, neither a partial file nor a temporary one.
    EXPECT_TRUE(folder.Entries().empty());
}

// The refusals come first and the moves after them, on the same tree. The exact text checked at
// the end therefore also shows that no refused node slipped in.
TEST(XmlDocumentTest, TreeOperationsFollowTheDomRules)
{
    const XmlDocumentPtr document = XmlDocument::Create();
    const XmlElementPtr root = document->CreateElement(L"root");
    document->AsNode()->AppendChild(root);
    const XmlElementPtr a = document->CreateElement(L"a");
    const XmlElementPtr b = document->CreateElement(L"b");
    root->AppendChild(a);
    a->AppendChild(b);

    const XmlDocumentPtr other = XmlDocument::Create();
    // Stays outside the tree until the last insertion. Until then it serves as a parent that
    // cannot take children.
    const XmlNodePtr text = document->CreateTextNode(L"t");
    EXPECT_THROW(b->AppendChild(a), XmlDomError);                        // into its own descendant
    EXPECT_THROW(a->AppendChild(a), XmlDomError);
    // The document already has its root element, and it can hold only one.
    EXPECT_THROW(document->AsNode()->AppendChild(document->CreateElement(L"second")), XmlDomError);
    EXPECT_THROW(document->AsNode()->AppendChild(document->CreateTextNode(L"x")), XmlDomError);
    EXPECT_THROW(root->AppendChild(other->CreateElement(L"foreign")), XmlDomError);
    EXPECT_THROW(root->AppendChild(nullptr), XmlDomError);
    EXPECT_THROW(text->AppendChild(document->CreateElement(L"c")), XmlDomError);
    EXPECT_THROW(root->RemoveChild(b), XmlDomError);                     // a grandchild, not a child
    // The reference node must be a direct child of the node called; b is still below a at this
    // point.
    EXPECT_THROW(root->InsertBefore(document->CreateElement(L"c"), b), XmlDomError);

    // Moving a node takes it out of its old place.
    root->AppendChild(b);
    EXPECT_TRUE(b->GetParentNode()->IsSameNode(root));
    EXPECT_TRUE(a->GetChildNodes().empty());
    // Here b is already a child of root, after a, so the call changes the order and must not leave
    // a second copy.
    root->InsertBefore(b, a);
    EXPECT_EQ(document->GetXml(), L"<root><b/><a/></root>\n");
    // A null reference node means the end of the list, as with AppendChild.
    root->InsertBefore(text, nullptr);
    EXPECT_EQ(document->GetXml(), L"<root><b/><a/>t</root>\n");
}

TEST(XmlDocumentTest, NamesAndTextsXmlCannotCarryAreRefused)
{
    const XmlDocumentPtr document = XmlDocument::Create();
    const XmlElementPtr root = document->CreateElement(L"root");
    // In turn: an empty name, a leading digit, a space, a markup character and a control
    // character.
    for (const std::wstring& tag : {std::wstring(L""), std::wstring(L"1abc"), std::wstring(L"a b"),
                                    std::wstring(L"a<b"), std::wstring(L"x\x01")})
        EXPECT_THROW(document->CreateElement(tag), XmlDomError) << Utf8(tag);
    EXPECT_THROW(root->SetAttribute(L"bad name", L"v"), XmlDomError);
    EXPECT_THROW(root->SetAttribute(L"ok", std::wstring(L"a\x01")), XmlDomError);
    EXPECT_THROW(root->SetText(std::wstring(L"a\x0B")), XmlDomError);
    EXPECT_THROW(root->SetText(std::wstring(1, static_cast<wchar_t>(0xD800))), XmlDomError);
    // XML 1.0 excludes U+FFFE from its characters, although it is not a surrogate.
    EXPECT_THROW(root->SetText(std::wstring(1, static_cast<wchar_t>(0xFFFE))), XmlDomError);
    // The sequence ?> would end the instruction early and leave the rest as stray text.
    EXPECT_THROW(document->CreateProcessingInstruction(L"pi", L"a?>b"), XmlDomError);
    EXPECT_THROW(document->AsNode()->SetText(L"x"), XmlDomError);
    // The astral character takes two surrogates where wchar_t has 16 bits, so a check must accept
    // a proper pair while refusing a lone half. The carriage return is checked in memory only, not
    // through a reload.
    root->SetText(L"tab\t cr\r lf\n astral \U0001F600");   // allowed characters
    EXPECT_EQ(root->GetText(), L"tab\t cr\r lf\n astral \U0001F600");
}

TEST(XmlDocumentTest, HandlesStayValidAfterRemovalReplacementAndReload)
{
    XmlDocumentPtr document = XmlDocument::Create();
    document->LoadXml(L"<root><a>one</a>two<b/></root>");
    const XmlElementPtr root = document->GetDocumentElement();
    const XmlElementPtr a = root->GetElementsByTagName(L"a").front();
    // The children are a, the text and b, so index 1 is the text.
    const XmlNodePtr textTwo = root->GetChildNodes()[1];

    root->SetText(L"replaced");   // the children leave the tree, their handles stay usable
    EXPECT_EQ(root->GetText(), L"replaced");
    EXPECT_EQ(a->GetText(), L"one");
    EXPECT_EQ(a->GetParentNode(), nullptr);
    EXPECT_EQ(textTwo->GetText(), L"two");
    root->AppendChild(a);         // and can be put back
    EXPECT_EQ(document->GetXml(), L"<root>replaced<a>one</a></root>\n");

    // Loading new content keeps old handles readable but out of the new tree.
    document->LoadXml(L"<fresh/>");
    EXPECT_EQ(a->GetTagName(), L"a");
    // The old root still has its own text and the returned element below it, and GetText joins
    // them: "replaced" + "one".
    EXPECT_EQ(root->GetText(), L"replacedone");
    EXPECT_THROW(document->GetDocumentElement()->AppendChild(a), XmlDomError);

    // A handle keeps its document alive.
    const XmlElementPtr fresh = document->GetDocumentElement();
    // Drops the only document handle held by the test, so from here the element alone has to keep
    // the tree and its owner reachable.
    document.reset();
    EXPECT_EQ(fresh->GetTagName(), L"fresh");
    EXPECT_EQ(fresh->GetOwnerDocument()->GetXml(), L"<fresh/>\n");
}

} // namespace
