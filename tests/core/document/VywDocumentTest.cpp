/*
 * Drives a document through save, open, 3dm import and reinitialisation with files in a temporary
 * folder, and checks what reaches the model, the disk and the user. An open runs either directly
 * or through LoadInBackground, which starts a worker thread, waits for it to stop and hands back
 * its exit code and progress. The fixture supplies the folder and a small model with one box.
 * Messages collect in a scripted UI back end whose list grows during a test, so a check covers
 * either the whole list, its last entry or its growth since a noted size.
 */
#include "core/document/VywDocument.h"
#include "core/document/VywSerializeThread.h"
#include "core/model/EraseShapeAndEmptyParents.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModelEventListener.h"
#include "platform/opennurbs/ON_Material.h"
#include "core/model/VymRasterImage3D.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "tests/core/framework/FrameworkFixtures.h"
#include "tests/core/base/TempFolder.h"
#include "tests/core/exchange/MixedRhinoFile.h"

#include <chrono>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

using namespace Vy;
using namespace VyTest;

// Shapes and bodies that record the post-load walk. (Outside the unnamed
// namespace: their run-time classes are registered by name.)
std::vector<std::wstring> g_resolvedMeshes;
// Both records are global and keep growing with further walks, so a test clears them right before
// the open it measures.
int g_resolvedBodies = 0;

class WalkRecordingMesh : public VymMesh {
    DECLARE_SERIAL(WalkRecordingMesh)

public:
    // Loading creates the object through its run-time class before any field is read, which takes
    // a constructor without arguments.
    WalkRecordingMesh() = default;

protected:
    void OnFinishDeserialize() override
    {
        // The name is already read when this hook runs, so the list shows both which shapes were
        // visited and in what order.
        g_resolvedMeshes.push_back(GetName());
        VymMesh::OnFinishDeserialize();
    }
};
// The schema number 16 is written to the file beside the class name. VERSIONABLE_SCHEMA leaves a
// differing number to the class's own Serialize instead of failing the read at once.
IMPLEMENT_SERIAL(WalkRecordingMesh, VymMesh, VERSIONABLE_SCHEMA | 16)

class WalkCountingBody : public VymBody {
    DECLARE_SERIAL(WalkCountingBody)

public:
    WalkCountingBody() = default;

protected:
    void OnFinishDeserialize() override
    {
        // Counts visits, not bodies: one body reached along two paths adds 2.
        ++g_resolvedBodies;
        VymBody::OnFinishDeserialize();
    }
};
IMPLEMENT_SERIAL(WalkCountingBody, VymBody, VERSIONABLE_SCHEMA | 16)

namespace {

std::wstring Wide(const std::string& utf8) { return CString::FromUtf8(utf8).GetString(); }

// Starts the background load the way the application shell does and waits
// for it to finish.
VywSerializeThread::ExitCode LoadInBackground(VywDocument& document, const std::wstring& path,
                                              bool stopFirst = false, size_t* progressCurrent = nullptr,
                                              size_t* progressTotal = nullptr)
{
    // Created suspended so that ownership, parameters and an early stop request are all in place
    // before the thread runs its first step.
    CWinThread* created = AfxBeginThread(RUNTIME_CLASS(VywSerializeThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    EXPECT_NE(created, nullptr);
    std::unique_ptr<VywSerializeThread> thread(static_cast<VywSerializeThread*>(created));
    // A CWinThread normally deletes itself when it ends. Here the unique_ptr owns it, and the exit
    // code and progress are read after the end, so self-deletion would leave a dangling pointer
    // and a second delete.
    thread->m_bAutoDelete = FALSE;
    EXPECT_EQ(thread->GetExitCode(), VywSerializeThread::EXIT_NOT_FINISHED);
    EXPECT_FALSE(thread->IsStopped());
    thread->SetParameters(&document, path.c_str(), true);
    // Sent before the thread is resumed, so the load meets the request from the start and the
    // result does not depend on how fast a small file is read.
    if (stopFirst)
        thread->SendStopRequest();
    thread->ResumeThread();
    // Exit code and progress are read only after the thread reports that it has stopped, so they
    // are the closing values and not a snapshot.
    while (!thread->IsStopped())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    size_t current = 0;
    size_t total = 0;
    thread->GetProgress(current, total);
    // Callers that do not care about progress leave the two pointers null.
    if (progressCurrent)
        *progressCurrent = current;
    if (progressTotal)
        *progressTotal = total;
    return thread->GetExitCode();
}

class VywDocumentTest : public FrameworkTest {
protected:
    // A model with a named mesh shape in its work body.
    void FillModel(VywDocument& document, const wchar_t* name)
    {
        boost::intrusive_ptr<VymModel> model = document.GetVymModel();
        model->SetName(name);
        boost::intrusive_ptr<VymBody> body(model->GetWorkBody());
        // Tests rely on this being the only shape of the work body: they fetch it with front(),
        // find it by the name "box" and expect the far corner (1, 2, 3) back after a load.
        AddBoxShape(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3), body)->SetName(L"box");
    }

    // Opens `path` in the background into a new document, expects the open to
    // fail with one message and the document's model kept; the message shown.
    std::wstring ExpectOpenRefused(const std::string& path)
    {
        // Hides the fixture's `ui` on purpose: with a fresh back end for the call, "one message"
        // means one from this open, even when a test calls the helper several times in a loop.
        auto ui = std::make_shared<ScriptedUiBackEnd>();
        ScopedUiBackEnd scope(ui);
        VywDocument loaded;
        // Holding a reference keeps the old model alive, so a replacement could not happen to get
        // the same address and pass the comparison below.
        const boost::intrusive_ptr<VymModel> before = loaded.GetVymModel();
        EXPECT_EQ(LoadInBackground(loaded, Wide(path)), VywSerializeThread::EXIT_FAILED);
        EXPECT_EQ(loaded.GetVymModel(), before);
        const auto texts = ui->GetMessageTexts();
        EXPECT_EQ(texts.size(), 1u);
        // EXPECT_EQ lets the function run on after a mismatch, so an empty list has to be caught
        // here before texts[0] is read.
        if (texts.empty())
            return {};
        // With start position 0, rfind can match only at the very beginning, so this is a prefix
        // test; the reason after the line break is left to the caller.
        EXPECT_EQ(texts[0].rfind(L"ドキュメントを開けませんでした。\n", 0), 0u);
        return texts[0];
    }

    TempFolder folder;
};

// Fails an open at one of two depths: inside Serialize, while the document's own open is under
// way, or, with throwFromOpen set, before that open is entered at all. Both throw standard
// exceptions rather than CException.
class FailingDocument : public VywDocument {
public:
    bool throwFromOpen = false;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsLoading())
            throw std::length_error("vector too long");
        // Storing is passed on unchanged; only loading fails.
        VywDocument::Serialize(ar);
    }
    BOOL OnOpenDocumentWithObserver(const wchar_t* path, VywSerializeObserver* observer) override
    {
        if (throwFromOpen)
            throw std::runtime_error("escaped the document");
        return VywDocument::OnOpenDocumentWithObserver(path, observer);
    }
};

} // namespace

// Checks the first bytes of the file as well as the round trip, because other readers depend on
// the model being the first object record.
TEST_F(VywDocumentTest, AModelSurvivesSaveAndLoadAsOneObjectRecord)
{
    const std::string path = folder.File("model.q7t");
    VywDocument saved;
    FillModel(saved, L"\u30E2\u30C7\u30EB1");
    // Set by hand so that the cleared flag after the save is the work of the save.
    saved.SetModifiedFlag();
    ASSERT_TRUE(saved.OnSaveDocument(Wide(path).c_str()));
    EXPECT_FALSE(saved.IsModified());
    EXPECT_EQ(folder.Entries().size(), 1u) << "no temporary file is left";
    const std::string bytes = ReadBytes(path);
    // The archive's header for a new class: the tag FF FF, schema 16 as 10 00, name length 8 as 08
    // 00, then the eight letters of the name, 6 + 8 = 14 bytes. The explicit length is needed
    // because the literal contains zero bytes, at which it would otherwise end.
    EXPECT_EQ(bytes.substr(0, 14), std::string("\xFF\xFF\x10\x00\x08\x00VymModel", 14));

    VywDocument loaded;
    const boost::intrusive_ptr<VymModel> before = loaded.GetVymModel();
    ASSERT_TRUE(loaded.LoadNativeFile(Wide(path).c_str()));
    EXPECT_FALSE(loaded.IsModified());
    const boost::intrusive_ptr<VymModel> model = loaded.GetVymModel();
    EXPECT_NE(model, before);
    EXPECT_EQ(model->GetName(), L"\u30E2\u30C7\u30EB1");
    ASSERT_NE(model->GetWorkBody(), nullptr);
    ASSERT_EQ(model->GetWorkBody()->GetShapes().size(), 1u);
    EXPECT_EQ(model->GetWorkBody()->GetShapes().front()->GetName(), L"box");
    ON_BoundingBox box;
    // The box's extent shows that the geometry came back, not just the names.
    ASSERT_TRUE(model->GetWorkBody()->GetBoundingBox(box, false, false));
    EXPECT_EQ(box.m_max, ON_3dPoint(1, 2, 3));
    EXPECT_TRUE(ui->GetMessages().empty());
}

TEST_F(VywDocumentTest, ANamedMaterialSurvivesSaveAndOpen)
{
    // As a 3dm import names them: a word, Japanese, a single letter.
    for (const wchar_t* name : {L"Wood", L"\u6728\u6750", L"W"})
    {
        // The trace gives the length, since the lengths 4, 2 and 1 tell the three names apart
        // without printing wide characters.
        SCOPED_TRACE(testing::Message() << "name length " << std::wcslen(name));
        const std::string path = folder.File("material.q7t");
        VywDocument saved;
        FillModel(saved, L"materials");
        boost::intrusive_ptr<VymModel> model = saved.GetVymModel();
        const auto material = model->Create<VymMaterial>();
        for (int side = 0; side < 2; ++side)
        {
            // A side that has no primitive yet gets a default one first, because the next two
            // lines write straight through the returned pointer.
            if (!material->GetPrimitive(side))
                material->SetDefault(side);
            material->GetModifiablePrimitive(side)->m_material_name = name;
            material->GetModifiablePrimitive(side)->m_reflectivity = 0.5;
        }
        const auto box = boost::static_pointer_cast<VymMesh>(model->GetWorkBody()->GetShapes().front());
        box->SetMaterial(material);
        ASSERT_TRUE(saved.OnSaveDocument(Wide(path).c_str()));

        VywDocument loaded;
        ASSERT_TRUE(loaded.LoadNativeFile(Wide(path).c_str()));
        EXPECT_TRUE(ui->GetMessages().empty());
        EXPECT_EQ(loaded.GetVymModel()->GetName(), L"materials");
        const auto shape = boost::static_pointer_cast<VymMesh>(loaded.GetVymModel()->GetWorkBody()->GetShapes().front());
        ASSERT_TRUE(shape->GetMaterial());
        for (int side = 0; side < 2; ++side)
        {
            const auto primitive = shape->GetMaterial()->GetPrimitive(side);
            ASSERT_TRUE(primitive);
            EXPECT_EQ(primitive->m_material_name, ON_wString(name));
            // 0.5 has an exact binary form, so plain equality holds after the round trip.
            EXPECT_EQ(primitive->m_reflectivity, 0.5);
        }
    }
}

namespace {

// Every model object a walk of the model reaches, once.
std::set<const VymObject*> Reachable(VymModel& model)
{
    // The visitor may meet a shared object along several paths; the set folds these into one
    // entry, which makes its size comparable with the model's count of registered objects.
    VyaElementCollectVisitor<VymModelObject> all;
    model.Traverse(all);
    std::set<const VymObject*> reached;
    // Stores bare addresses without ownership, so the result is good only while the model lives.
    for (const auto& object : all.GetElements())
        reached.insert(object.get());
    return reached;
}

// Reads the class of every object it is told about: an address freed
// before its notice is a use after free (the sanitizers name it).
class ClassReadingListener : public VymModelEventListener
{
public:
    void OnDeleteModelObject(VymModelObject* object) override { Read(object); }
    void OnDeleteModelRemainModelObject(VymModelObject* object) override { Read(object); }
    std::vector<std::string> classes;

private:
    // GetRuntimeClass is a virtual call and so reads the object's own memory. That read is the
    // point; the collected names only prove afterwards that notices arrived.
    void Read(VymModelObject* object) { classes.push_back(object->GetRuntimeClass()->m_lpszClassName); }
};

} // namespace

// A body or an assembly that lists, beside the instance of the tree, a second
// one that no assembly holds (an instance kept alive elsewhere when the file
// was written): the stray parent is dropped on open, so that nothing of the
// model points at an object nothing owns. Deleting the body's only shape and
// closing the document then meet only live objects.
TEST_F(VywDocumentTest, AStrayParentInstanceIsDroppedOnOpen)
{
    for (const bool strayOfAssembly : {false, true})
    {
        SCOPED_TRACE(strayOfAssembly ? "parent of an assembly" : "parent of a body");
        const std::string path = folder.File("stray.q7t");
        {
            VywDocument saved;
            FillModel(saved, L"stray");
            boost::intrusive_ptr<VymModel> model = saved.GetVymModel();
            // This local pointer is the only thing that keeps the instance alive, as no assembly
            // is given it. Setting its child below still makes it a parent of that child, and that
            // is the link which ends up in the file.
            boost::intrusive_ptr<VymInstance> stray = model->Create<VymInstance>();
            if (strayOfAssembly)
                stray->SetChildAssembly(model->GetRootInstance()->GetChildAssembly());
            else
                stray->SetChildBody(boost::intrusive_ptr<VymBody>(model->GetWorkBody()));
            ASSERT_TRUE(saved.OnSaveDocument(Wide(path).c_str()));
            // The file already holds the stray link. It is taken back here, before the instance
            // and the document go out of scope.
            stray->EraseChild();
        }

        // Held by pointer so that the test can destroy the document at a chosen moment, while the
        // listener is still there to be told.
        auto loaded = std::make_unique<VywDocument>();
        ASSERT_TRUE(loaded->LoadNativeFile(Wide(path).c_str()));
        boost::intrusive_ptr<VymModel> model = loaded->GetVymModel();
        const boost::intrusive_ptr<VymBody> body(model->GetWorkBody());
        ASSERT_TRUE(body);
        const boost::intrusive_ptr<VymAssembly> assembly = model->GetRootInstance()->GetChildAssembly();
        ASSERT_TRUE(assembly);
        EXPECT_EQ(body->GetParentInstances().size(), 1u);
        EXPECT_EQ(assembly->GetParentInstances().size(), 1u);
        // A count of 1 alone would also fit if the wrong parent had been dropped, so the survivor
        // is compared with the root instance.
        EXPECT_EQ(assembly->GetParentInstances().front(), model->GetRootInstance().get());
        EXPECT_EQ(model->GetRegisteredObjectCount(), Reachable(*model).size()) << "nothing unowned stays registered";

        auto listener = std::make_shared<ClassReadingListener>();
        model->AddEventListener(listener);
        // With its only shape gone the body is empty, so the instance above it is erased too. The
        // local `body` reference keeps the body itself alive for the next check.
        EraseShapeAndEmptyParents(body->GetShapes().front());
        EXPECT_TRUE(body->GetParentInstances().empty());
        // The test's own reference has to go first; otherwise the model would outlive the document
        // and its deletion would not be observed below.
        model.reset();
        loaded.reset();   // the document's model goes, telling the listener
        EXPECT_FALSE(listener->classes.empty());
    }
}

// A model of `levels` assemblies each inside an instance of the one above.
boost::intrusive_ptr<VymModel> NestedModel(VywDocument& document, int levels)
{
    boost::intrusive_ptr<VymModel> model = document.GetVymModel();
    boost::intrusive_ptr<VymAssembly> assembly = model->GetRootInstance()->GetChildAssembly();
    // Each turn adds an instance and the assembly inside it, then moves down into that assembly.
    // 1000 levels therefore give 2000 objects nested in one another below the root assembly, which
    // is what drives the recursion depth of save and load.
    for (int i = 0; i < levels; ++i)
    {
        auto instance = model->Create<VymInstance>();
        assembly->AddChildInstance(instance, false);
        auto next = model->Create<VymAssembly>();
        instance->SetChildAssembly(next);
        assembly = next;
    }
    return model;
}

#if defined(__SANITIZE_ADDRESS__)
// The compiler defines the macro when building with AddressSanitizer.
constexpr bool kInstrumented = true;
#else
constexpr bool kInstrumented = false;
#endif

// A model nested deeper than a reader takes is refused on Save, with the
// reason, and the file is not written; one that saves opens again on the
// load thread.
TEST_F(VywDocumentTest, ASaveNestsNoDeeperThanAnOpenTakes)
{
    const struct
    {
        // The expected limit lies somewhere above 9000 and below 20000 levels; moving it past
        // either number changes the outcome of a case.
        int levels;
        bool saved;
    } cases[] = {{1000, true}, {9000, true}, {20000, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.levels);
        const std::string path = folder.File("nested.q7t");
        // The cases share one file name, so a file left by the previous turn would spoil the
        // existence check. Removing a file that is not there is no error.
        std::filesystem::remove(path);
        // The back end is shared by all turns, so each turn measures how many messages were added,
        // not the total.
        const size_t shown = ui->GetMessageTexts().size();
        bool saved = false;
        {
            VywDocument document;
            NestedModel(document, c.levels);
            saved = document.OnSaveDocument(Wide(path).c_str()) != FALSE;
        }
        // The sanitizer's frames take several times the stack: there the
        // stack guard may refuse the deepest nesting first, on Save or on
        // Open, with the same reason.
        const bool refusedByTheGuard = kInstrumented && c.levels > 1000 && !saved;
        // Uninstrumented, this is just c.saved. With the sanitizer, a refused save at 9000 levels
        // turns the expectation from true to false, while 20000 expects false either way.
        EXPECT_EQ(saved, c.saved && !refusedByTheGuard);
        // Holds for both outcomes: a refused save must not leave a partial file behind.
        EXPECT_EQ(std::filesystem::exists(path), saved);
        const auto texts = ui->GetMessageTexts();
        if (!saved)
        {
            ASSERT_EQ(texts.size(), shown + 1);
            EXPECT_NE(texts.back().find(CString::FromUtf8(kNestingTooDeepText).GetString()), std::wstring::npos);
            continue;
        }
        EXPECT_EQ(texts.size(), shown);
        VywDocument loaded;
        const auto exit = LoadInBackground(loaded, Wide(path));
        // A save that went through may still be refused on open in a sanitizer build, as the two
        // run on different threads. The refusal is accepted only with the nesting reason shown.
        if (kInstrumented && c.levels > 1000 && exit != VywSerializeThread::EXIT_LOADED)
        {
            ASSERT_EQ(ui->GetMessageTexts().size(), shown + 1);
            EXPECT_NE(ui->GetMessageTexts().back().find(CString::FromUtf8(kNestingTooDeepText).GetString()),
                      std::wstring::npos);
            continue;
        }
        EXPECT_EQ(exit, VywSerializeThread::EXIT_LOADED);
        EXPECT_EQ(ui->GetMessageTexts().size(), shown);
    }
}

TEST_F(VywDocumentTest, TheBackgroundLoadReportsProgressAndExitCodeZero)
{
    const std::string path = folder.File("model.q7t");
    VywDocument saved;
    FillModel(saved, L"background");
    ASSERT_TRUE(saved.OnSaveDocument(Wide(path).c_str()));

    VywDocument loaded;
    size_t current = 0;
    size_t total = 0;
    EXPECT_EQ(LoadInBackground(loaded, Wide(path), false, &current, &total), VywSerializeThread::EXIT_LOADED);
    // The total is the file's size in bytes, whereas the current position need only lie between 1
    // and that size.
    EXPECT_EQ(total, ReadBytes(path).size());
    EXPECT_GT(current, 0u);
    EXPECT_LE(current, total);
    EXPECT_EQ(loaded.GetVymModel()->GetName(), L"background");
    EXPECT_TRUE(ui->GetMessages().empty());
}

TEST_F(VywDocumentTest, AStopRequestEndsTheLoadSilentlyWithTheDocumentUnchanged)
{
    const std::string path = folder.File("model.q7t");
    VywDocument saved;
    FillModel(saved, L"stopped");
    ASSERT_TRUE(saved.OnSaveDocument(Wide(path).c_str()));

    VywDocument loaded;
    const boost::intrusive_ptr<VymModel> before = loaded.GetVymModel();
    // A stopped load ends with the same exit code as a damaged file. Only the absence of a message
    // tells the two apart.
    EXPECT_EQ(LoadInBackground(loaded, Wide(path), true), VywSerializeThread::EXIT_FAILED);
    EXPECT_EQ(loaded.GetVymModel(), before);
    EXPECT_TRUE(ui->GetMessages().empty());
}

TEST_F(VywDocumentTest, ADamagedFileFailsCleanlyWithAReport)
{
    const std::string path = folder.File("model.q7t");
    VywDocument saved;
    FillModel(saved, L"damaged");
    ASSERT_TRUE(saved.OnSaveDocument(Wide(path).c_str()));
    const std::string bytes = ReadBytes(path);

    struct Case {
        const char* name;
        std::string contents;
    };
    // Lengths are passed explicitly where the bytes contain zeros. In "no model" the two zero
    // bytes are the archive's tag for a null object: the read itself succeeds but yields no model,
    // and that has to be refused as well.
    const Case cases[] = {
        {"truncated", bytes.substr(0, bytes.size() / 2)},
        {"unknown class", std::string("\xFF\xFF\x10\x00\x07\x00NoSuchX", 11)},
        {"no model", std::string("\x00\x00", 2)},
        {"garbage", std::string(64, '\x7F')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string damaged = folder.File(std::string("damaged-") + c.name);
        WriteBytes(damaged, c.contents);
        // The reason is not compared here; the helper already checks the exit code, the kept model
        // and the single message with its heading.
        ExpectOpenRefused(damaged);
    }
}

// A mesh whose normal or colour indexes point past their lists could never be
// drawn; the open refuses it, saying which list, and keeps the document.
TEST_F(VywDocumentTest, AMeshIndexingPastItsNormalsOrColoursIsRefusedOnOpenNamingTheList)
{
    struct Case {
        const char* name;
        bool colour;
        const wchar_t* reason;
    };
    for (const Case& c : {Case{"normal", false, L"法線"}, Case{"colour", true, L"色"}}) {
        VywDocument saved;
        FillModel(saved, L"damaged");
        auto box = boost::dynamic_pointer_cast<VymMesh>(saved.GetVymModel()->GetWorkBody()->GetShapes().front());
        ASSERT_TRUE(box);
        auto mesh = box->GetModifiablePrimitive();
        const size_t triangles = mesh->GetVertexIndexArray()->size();
        // One index per triangle, all 0 except the last, which is 1. The lists set below hold a
        // single entry, so 0 is the only valid index and 1 is the smallest one past the end. For
        // 12 triangles that is eleven zeros and a 1, which a check of only the first indexes would
        // let through.
        auto past = std::make_shared<VyaMeshPrimitive::IndexArray>(std::in_place_index<VyaMeshPrimitive::kPerTriangle>,
                                                                   std::vector<size_t>(triangles, 0));
        std::get<VyaMeshPrimitive::kPerTriangle>(*past).back() = 1;
        if (c.colour) {
            mesh->SetColorArray(std::make_shared<VyaMeshPrimitive::ColorArray>(1, ON_Color(255, 0, 0)));
            mesh->SetColorIndexArray(past);
        } else {
            mesh->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(1, ON_3dVector(0, 0, 1)));
            mesh->SetNormalIndexArray(past);
        }
        const std::string path = folder.File(std::string("past-") + c.name + ".q7t");
        // Saving does not look at the indexes, so the damaged mesh reaches the file and the open
        // has to find it.
        ASSERT_TRUE(saved.OnSaveDocument(Wide(path).c_str()));
        SCOPED_TRACE(c.name);
        const std::wstring shown = ExpectOpenRefused(path);
        // The reason names the list in Japanese, the normals or the colours, so a message about
        // the wrong list fails the test.
        EXPECT_NE(shown.find(c.reason), std::wstring::npos) << CString(shown.c_str()).ToUtf8();
    }
}

TEST_F(VywDocumentTest, ErrorsThatAreNotPlatformExceptionsAlsoEndTheLoadWithAReport)
{
    const std::string path = folder.File("model.q7t");
    VywDocument saved;
    ASSERT_TRUE(saved.OnSaveDocument(Wide(path).c_str()));

    FailingDocument failing;
    EXPECT_EQ(LoadInBackground(failing, Wide(path)), VywSerializeThread::EXIT_FAILED);
    // The exception's own text follows the usual heading. Comparing the whole list also shows that
    // it was reported once.
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{L"ドキュメントを開けませんでした。\nvector too long"});

    // Now the exception leaves the document's open function itself, so only the thread can catch
    // it. Just the exit code is checked for this path.
    failing.throwFromOpen = true;
    EXPECT_EQ(LoadInBackground(failing, Wide(path)), VywSerializeThread::EXIT_FAILED)
        << "whatever escapes the document ends the thread's load, not the process";
}

TEST_F(VywDocumentTest, AnEmptyFileOpensAndKeepsTheModel)
{
    const std::string path = folder.File("empty.q7t");
    WriteBytes(path, "");
    VywDocument document;
    const boost::intrusive_ptr<VymModel> before = document.GetVymModel();
    // Marked as changed beforehand, so the cleared flag at the end comes from the open.
    document.SetModifiedFlag();
    EXPECT_TRUE(document.OnOpenDocument(Wide(path).c_str()));
    EXPECT_EQ(document.GetVymModel(), before);
    EXPECT_FALSE(document.IsModified());
}

TEST_F(VywDocumentTest, AFailedSaveKeepsThePreviousFile)
{
    const std::string path = folder.File("model.q7t");
    VywDocument first;
    FillModel(first, L"first");
    ASSERT_TRUE(first.OnSaveDocument(Wide(path).c_str()));
    const std::string previous = ReadBytes(path);

    VywDocument withVoxels;
    boost::intrusive_ptr<VymModel> model = withVoxels.GetVymModel();
    // This shape's Serialize throws, so the save fails part way through writing the model, after
    // it has passed the point of opening its output.
    boost::intrusive_ptr<VymBody>(model->GetWorkBody())->AddShape(model->Create<VymRasterImage3D>());
    withVoxels.SetModifiedFlag();
    EXPECT_FALSE(withVoxels.OnSaveDocument(Wide(path).c_str()));
    // The flag must stay set, as the changes are still not on disk.
    EXPECT_TRUE(withVoxels.IsModified());
    // The old file is byte for byte the same and is alone in the folder: the failed write touched
    // neither it nor left a temporary file beside it.
    EXPECT_EQ(ReadBytes(path), previous);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"model.q7t"});
    EXPECT_EQ(ui->GetMessageTexts(),
              std::vector<std::wstring>{L"ドキュメントを保存できませんでした。\nVymIVoxel::Serialize() is not implemented."});

    // A path in a folder that does not exist is refused under a different heading from a failure
    // while writing. The earlier message is still in the list, hence back().
    EXPECT_FALSE(first.OnSaveDocument(Wide(folder.File("missing/model.q7t")).c_str()));
    EXPECT_EQ(ui->GetMessageTexts().back().rfind(L"ファイル名が正しくありません。\n", 0), 0u);
}

TEST_F(VywDocumentTest, ThePostLoadWalkReachesEveryPathInOrder)
{
    const std::string path = folder.File("walk.q7t");
    {
        VywDocument document;
        boost::intrusive_ptr<VymModel> model = document.GetVymModel();
        boost::intrusive_ptr<WalkCountingBody> body = model->Create<WalkCountingBody>();
        for (const wchar_t* name : {L"shape A", L"shape B"}) {
            boost::intrusive_ptr<WalkRecordingMesh> shape = model->Create<WalkRecordingMesh>();
            shape->SetName(name);
            body->AddShape(shape);
        }
        // Added coarse first, 0.5 before 0.1, yet expected fine first below: proxies are walked by
        // rising tolerance and not in the order they were added.
        for (double tolerance : {0.5, 0.1}) {
            boost::intrusive_ptr<WalkRecordingMesh> proxy = model->Create<WalkRecordingMesh>();
            proxy->SetName(tolerance < 0.2 ? L"fine proxy" : L"coarse proxy");
            body->AddProxyMesh(ProxyMeshMapKey(tolerance, 8.0), proxy);
        }
        // The same body under two instances of the root assembly.
        boost::intrusive_ptr<VymAssembly> assembly = model->GetRootInstance()->GetChildAssembly();
        // Removes the instances the new model came with, so that the two added below are the only
        // way down from the root.
        assembly->EraseAllChildInstances();
        for (int i = 0; i < 2; ++i) {
            boost::intrusive_ptr<VymInstance> instance = model->Create<VymInstance>();
            instance->SetChildBody(body);
            assembly->AddChildInstance(instance, false);
        }
        ASSERT_TRUE(document.OnSaveDocument(Wide(path).c_str()));
    }
    // Cleared after the save and right before the open, so only the walk of this load is recorded.
    g_resolvedMeshes.clear();
    g_resolvedBodies = 0;
    VywDocument loaded;
    ASSERT_TRUE(loaded.OnOpenDocument(Wide(path).c_str()));
    // The file holds one shared body, but the walk enters it once for each of its two instances.
    // Its four meshes are likewise recorded twice, 8 names in all, in the same order both times.
    EXPECT_EQ(g_resolvedBodies, 2);
    const std::vector<std::wstring> once = {L"shape A", L"shape B", L"fine proxy", L"coarse proxy"};
    std::vector<std::wstring> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(g_resolvedMeshes, twice);
}

TEST_F(VywDocumentTest, LoadNativeFileInitialisesThenRunsTheDerivedOpen)
{
    class ShellDocument : public VywDocument {
    public:
        std::vector<std::string> calls;
        // Both overrides note their call in one list, so the list shows their order. A document
        // that opened first and initialised afterwards would throw away what it had just loaded.
        void Initialize() override
        {
            calls.push_back("Initialize");
            VywDocument::Initialize();
        }
        BOOL OnOpenDocument(LPCTSTR) override
        {
            calls.push_back("OnOpenDocument");
            return TRUE;
        }
    } document;
    // The path need not exist, because the override answers TRUE without touching the disk. The
    // TRUE returned here is that answer passed on.
    EXPECT_TRUE(document.LoadNativeFile(L"/nonexistent"));
    EXPECT_EQ(document.calls, (std::vector<std::string>{"Initialize", "OnOpenDocument"}));
}

TEST_F(VywDocumentTest, InitializeRebuildsTheModelRetitlesAndUpdatesTheViews)
{
    // Declared before the document so that it outlives it; its name is the title expected after
    // Initialize.
    CDocTemplate docTemplate(L"Drumlin");
    VywDocument document;
    docTemplate.AddDocument(&document);
    FillModel(document, L"old");
    ScriptedView view;
    int updates = 0;
    struct CountingView : ScriptedView {
        int* count;
        LPARAM hint = 0;
        void OnUpdate(CView*, LPARAM lHint, CObject*) override
        {
            ++*count;
            hint = lHint;
        }
    } counting;
    // The pointer has no default, so it must be set before the view is attached and can receive an
    // update.
    counting.count = &updates;
    document.AddView(&counting);
    // Together with the old shape in the model, this gives Initialize something to undo; on a
    // fresh document the checks below would prove little.
    document.SetModifiedFlag();

    document.Initialize();
    EXPECT_EQ(document.GetTitle(), CString(L"Drumlin"));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(counting.hint, 1);
    EXPECT_FALSE(document.IsModified());
    EXPECT_TRUE(document.GetVymModel()->GetWorkBody()->GetShapes().empty());
    EXPECT_EQ(document.GetVymModel()->GetRootInstance()->GetName(), L"Root Instance");
}

TEST_F(VywDocumentTest, A3dmImportFailureIsShownAndLeavesTheDocumentAlone)
{
    VywDocument document;
    EXPECT_FALSE(document.Read3DM(L"/tmp/no-such-folder-for-orvath/some.3dm"));
    EXPECT_FALSE(document.IsModified());
    // Comparing the whole list shows that the failure is told once, with this text alone and no
    // heading.
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{L"your file not found"});
}

// A 3dm file holding objects the import leaves out says so, naming the file
// and each kind with its count; what was read is in the model.
TEST_F(VywDocumentTest, A3dmImportTellsWhatItLeftOut)
{
    VyTest::TempFolder folder;
    const std::string path = folder.File("mixed parts.3dm");
    ASSERT_TRUE(Vy::Test::WriteMixed3dm(path));
    VywDocument document;
    EXPECT_TRUE(document.Read3DM(std::wstring(path.begin(), path.end()).c_str()));
    // Leaving objects out does not make the import fail: it returns TRUE, and the document counts
    // as changed by what was read.
    EXPECT_TRUE(document.IsModified());
    // The heading, a blank line, the file's name without its folder, then one line for each kind
    // left out: 2 surfaces and 1 curve.
    EXPECT_EQ(ui->GetMessageTexts(),
              std::vector<std::wstring>{L"読み込まなかった内容があります\n\nmixed parts.3dm:\nサーフェス 2\n曲線 1"});
    EXPECT_EQ(document.GetVymModel()->GetRootInstance()->GetChildAssembly()->GetChildInstances().size(), 2u)
        << "the work body and the mesh";
}
