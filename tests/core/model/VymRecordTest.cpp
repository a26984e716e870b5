// Records of the model graph: exact bytes, round trips, older schemas and
// damaged input.
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/VymMaterial.h"
#include "core/model/VymModelRecord.h"
#include "core/model/VymUserObject.h"
#include "mesh/VywSerializeObserver.h"
#include "platform/mfc/CException.h"
#include "tests/core/model/ModelFixtures.h"

namespace Vy::Test {
namespace {

// Compares stored records of the model graph byte by byte with handmade ones and reads them back,
// including older schemas and damaged input. Classes and objects share one numbering that starts
// at 1, and later mentions refer back to those numbers. Reading has two stages: ReadOne builds the
// objects, then FinishReading checks and completes the links between them, so tests that edit a
// read graph call it first. ModelRoundTripTest does both in SetUp and gives each test the source,
// the bytes and the finished copy. A fixed GUID keeps handmade records repeatable.
const GUID kGuid{0x11223344u, 0x5566u, 0x7788u, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01}};

// Returns the object as the archive left it, without FinishReading. Exceptions from the archive
// pass through to the caller, which the tests on damaged input rely on.
template <class T>
boost::intrusive_ptr<T> ReadOne(const Bytes& bytes)
{
    boost::intrusive_ptr<T> object;
    Load(bytes, [&](CArchive& ar) { object = LoadReference<T>(ar); });
    return object;
}

TEST(VymRecordTest, UserObjectRecordHoldsGuidModelAndBackReferences)
{
    // Creating the model through its runtime class, not CreateModel, leaves it without root
    // instance and work body, so the record holds two null references there instead of a whole
    // tree.
    boost::intrusive_ptr<VymModel> model(static_cast<VymModel*>(RUNTIME_CLASS(VymModel)->CreateObject()));
    auto object = model->Create<VymUserObject>();
    model->AddUserObject(object);
    const Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(object.get()); });

    // The object gets its number before its content is written. The cycle from user object to
    // model and back therefore ends in a reference to 2 instead of running forever.
    ByteWriter expected;
    expected.NewClass(16, "VymUserObject").Guid(object->GetUUID());   // class 1, object 2
    expected.NewClass(16, "VymModel").Guid(model->GetUUID());         // class 3, object 4
    expected(WORD(0))(WORD(0));                                       // no root instance, no work body
    expected.Wide(L"Model");
    expected(ULONGLONG(1))(WORD(2));   // the user-object list refers back to object 2
    expected(WORD(4));                 // the parent model: back to object 4
    EXPECT_EQ(bytes, expected.bytes);

    auto read = ReadOne<VymUserObject>(bytes);
    ASSERT_TRUE(read);
    VymModel* readModel = read->GetModel();
    ASSERT_NE(readModel, nullptr);
    // GetModel gives a bare pointer, so the test takes its own reference before it finishes and
    // edits the graph.
    const boost::intrusive_ptr<VymModel> holdModel(readModel);
    FinishReading(*readModel);
    EXPECT_EQ(read->GetUUID(), object->GetUUID()) << "the stored GUID, not a new one";
    EXPECT_EQ(readModel->GetUUID(), model->GetUUID());
    EXPECT_EQ(read->GetParentModel(), readModel);
    EXPECT_EQ(readModel->GetUserObjects(), VymModel::UserObjectList{read});
    EXPECT_TRUE(readModel->IsRegistered(read.get()));
    readModel->EraseUserObject(read);   // the position was rebuilt
    EXPECT_TRUE(readModel->GetUserObjects().empty());
}

TEST(VymRecordTest, InstanceRecordFieldsInOrder)
{
    // The model dies at the end of the inner block while the instance lives on. That makes it an
    // orphan, and its record starts with a null model reference.
    boost::intrusive_ptr<VymInstance> instance;
    {
        auto model = VymModel::CreateModel();
        instance = model->Create<VymInstance>();
    }
    ASSERT_EQ(instance->GetModel(), nullptr);
    instance->SetName(L"Ab");
    instance->SetVisible(false);
    ON_Xform xform = ON_Xform::IdentityTransformation;
    // The two changed entries do not mirror each other across the diagonal, so writing the matrix
    // by columns would give different bytes.
    xform.m_xform[0][3] = 2.5;
    xform.m_xform[2][1] = -1.0;
    instance->SetTransform(xform);
    const Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(instance.get()); });

    ByteWriter expected;
    expected.NewClass(16, "VymInstance").Guid(instance->GetUUID());
    expected(WORD(0));                    // model
    expected(WORD(0))(WORD(0))(WORD(0));  // parent assembly, child assembly, child body
    expected(BYTE(0));                    // visible
    expected.Wide(L"Ab");
    // This flag says that sixteen doubles follow, row by row. An instance without a transform has
    // 0 here and no matrix.
    expected(BYTE(1));
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            expected(xform.m_xform[row][column]);
    EXPECT_EQ(bytes, expected.bytes);

    auto read = ReadOne<VymInstance>(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetModel(), nullptr) << "a record without a model is read as an orphan";
    EXPECT_EQ(read->GetName(), L"Ab");
    EXPECT_FALSE(read->IsVisible());
    ASSERT_TRUE(read->GetTransform());
    EXPECT_TRUE(*read->GetTransform() == xform);

    instance->SetTransform(boost::none);
    auto withoutTransform = ReadOne<VymInstance>(Store([&](CArchive& ar) { ar.WriteObject(instance.get()); }));
    EXPECT_FALSE(withoutTransform->GetTransform());
}

TEST(VymRecordTest, ModelObjectsNeedADocumentArchive)
{
    auto model = VymModel::CreateModel();
    CMemFile file;
    CArchive plain(&file, CArchive::store);
    // A plain archive is a mistake in the calling code, not damaged data, hence a logic_error and
    // not a CArchiveException.
    EXPECT_THROW(plain.WriteObject(model->GetRootInstance().get()), std::logic_error);
    // Abort drops the archive without flushing what was begun, so its destructor has nothing left
    // to write.
    plain.Abort();
}

class ModelRoundTripTest : public ::testing::Test
{
protected:
    // Builds a model that uses every kind of link once, stores it and reads it back. An ASSERT
    // that fails in here also keeps the test body from running, so the tests can use read and
    // readBody without checking them.
    void SetUp() override
    {
        source = VymModel::CreateModel();
        source->SetName(L"Part");
        body = WorkBody(*source);
        body->SetName(L"Hull");
        first = MakeBoxMesh(*source, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3));
        first->SetColor(ON_Color(1, 2, 3, 4));
        first->SetName(L"first");
        first->SetVisible(false);
        {
            BackFaceDefault on(true);   // as the program sets it at start-up
            material = source->Create<VymMaterial>();
        }
        first->SetMaterial(material);
        second = MakeBoxMesh(*source, ON_3dPoint(5, 5, 5), ON_3dPoint(6, 6, 6));
        body->AddShape(first);
        body->AddShape(second);
        // The proxy mesh is the third mesh of the model. It hangs on the body under a pair of
        // tolerances and is not in the shape list.
        body->AddProxyMesh(ProxyMeshMapKey(0.25, 4), MakeBoxMesh(*source, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
        source->AddUserObject(source->Create<VymUserObject>());
        ON_Xform shift;
        shift.Translation(3, 0, 0);
        source->GetRootInstance()->SetTransform(shift);

        // The listener is added only after the model is complete, so the Created notices it counts
        // come from storing and not from building.
        storeNotices = std::make_shared<RecordingListener>();
        source->AddEventListener(storeNotices);
        bytes = Store([&](CArchive& ar) { ar.WriteObject(source.get()); });
        read = ReadOne<VymModel>(bytes);
        ASSERT_TRUE(read);
        // This has to come before the body is looked up and used, because list positions and
        // parent links are only reliable afterwards.
        FinishReading(*read);
        readBody = WorkBody(*read);
        ASSERT_TRUE(readBody);
    }

    // Steps through the list to the given position, which has to be below its size. The cast is
    // unchecked and holds because SetUp adds only meshes.
    boost::intrusive_ptr<VymMesh> ReadShape(size_t index) const
    {
        auto it = readBody->GetShapes().begin();
        std::advance(it, index);
        return boost::intrusive_ptr<VymMesh>(static_cast<VymMesh*>(it->get()));
    }

    boost::intrusive_ptr<VymModel> source;
    boost::intrusive_ptr<VymBody> body;
    // The first mesh has its own colour, name and material and is hidden; the second keeps the
    // defaults, so both sides of each field are covered.
    boost::intrusive_ptr<VymMesh> first;
    boost::intrusive_ptr<VymMesh> second;
    boost::intrusive_ptr<VymMaterial> material;
    std::shared_ptr<RecordingListener> storeNotices;
    Bytes bytes;
    boost::intrusive_ptr<VymModel> read;
    boost::intrusive_ptr<VymBody> readBody;
};

TEST_F(ModelRoundTripTest, TreeNamesAndWorkBodyComeBack)
{
    EXPECT_EQ(read->GetName(), L"Part");
    auto root = read->GetRootInstance();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), L"Root Instance");
    EXPECT_TRUE(*root->GetTransform() == *source->GetRootInstance()->GetTransform());
    auto work = root->GetChildAssembly()->GetChildInstances().front();
    EXPECT_EQ(work->GetName(), L"Work body");
    EXPECT_EQ(work->GetChildBody(), readBody);
    EXPECT_EQ(readBody->GetName(), L"Hull");
    EXPECT_EQ(readBody->GetUUID(), body->GetUUID());
    EXPECT_EQ(readBody->GetParentInstances(), VymBody::ParentList{work.get()});
    EXPECT_EQ(read->GetUserObjects().size(), 1u);
}

TEST_F(ModelRoundTripTest, RegistryHoldsEveryReadObjectAndStoringAnnouncedThem)
{
    // Root, assembly, work instance, body, three meshes, material, user object.
    EXPECT_EQ(read->GetRegisteredObjectCount(), 9u);
    EXPECT_EQ(source->GetRegisteredObjectCount(), 9u);
    EXPECT_EQ(storeNotices->Count(RecordingListener::Created), 9u);
    EXPECT_TRUE(read->IsRegistered(readBody.get()));
    for (const auto& shape : readBody->GetShapes())
        EXPECT_EQ(shape->GetModel(), read.get());
}

TEST_F(ModelRoundTripTest, ShapesKeepTheirFieldsMaterialAndSharedBoxes)
{
    ASSERT_EQ(readBody->GetShapes().size(), 2u);
    auto readFirst = ReadShape(0);
    EXPECT_EQ(readFirst->GetColor(), ON_Color(1, 2, 3, 4));
    EXPECT_EQ(readFirst->GetName(), L"first");
    EXPECT_FALSE(readFirst->IsVisible());
    EXPECT_EQ(readFirst->GetParentBody(), readBody.get());
    EXPECT_EQ(readFirst->GetBodyBelongTo(), readBody.get());
    ASSERT_TRUE(readFirst->GetMaterial());
    EXPECT_EQ(readFirst->GetMaterial()->GetUUID(), material->GetUUID());
    EXPECT_FALSE(ReadShape(1)->GetMaterial());

    ON_BoundingBox box;
    // Together the meshes reach from (0, 0, 0) to (6, 6, 6), and the root transform adds 3 in x.
    // Without the hidden mesh the minimum is (5, 5, 5), moved to (8, 5, 5).
    ASSERT_TRUE(read->GetBoundingBox(box, false, false));
    EXPECT_EQ(box.Min(), ON_3dPoint(3, 0, 0));
    EXPECT_EQ(box.Max(), ON_3dPoint(9, 6, 6));
    ASSERT_TRUE(read->GetBoundingBox(box, true, false));
    EXPECT_EQ(box.Min(), ON_3dPoint(8, 5, 5)) << "the hidden shape is left out";

    ASSERT_EQ(readBody->GetProxyMeshes().size(), 1u);
    const auto& [key, proxy] = *readBody->GetProxyMeshes().begin();
    EXPECT_EQ(key.first, 0.25);
    EXPECT_EQ(key.second, 4.0);
    // A proxy mesh names the body it belongs to but has no parent body, whereas a listed shape has
    // both set to the body.
    EXPECT_EQ(proxy->GetBodyBelongTo(), readBody.get());
    EXPECT_EQ(proxy->GetParentBody(), nullptr);
}

TEST_F(ModelRoundTripTest, ReadingRestoresListPositions)
{
    auto assembly = read->GetRootInstance()->GetChildAssembly();
    // This is a counted reference of its own, so the instance survives being taken out of the list
    // and can be added again.
    auto work = assembly->GetChildInstances().front();
    assembly->EraseChildInstance(work);
    EXPECT_TRUE(assembly->GetChildInstances().empty());
    assembly->AddChildInstance(work, false);
    EXPECT_EQ(work->GetParentAssembly(), assembly.get());

    auto readFirst = ReadShape(0);
    auto readSecond = ReadShape(1);
    EXPECT_EQ(readFirst->GetNextShape(), readSecond);
    readBody->EraseShape(readFirst);
    ASSERT_EQ(readBody->GetShapes().size(), 1u);
    // With false the shape goes behind the given one, so the two end up in reverse order.
    readBody->InsertShape(readFirst, readSecond, false);
    EXPECT_EQ(readSecond->GetNextShape(), readFirst);

    // Letting go of the child also has to remove the entry in the child's parent list, which needs
    // the position that was rebuilt after reading.
    work->EraseChild();
    EXPECT_TRUE(readBody->GetParentInstances().empty());
    read->GetRootInstance()->EraseChild();
    EXPECT_TRUE(assembly->GetParentInstances().empty());
}

TEST_F(ModelRoundTripTest, EveryTruncationIsRefusedWithAnArchiveError)
{
    // Tries the lengths 0, 7, 14 and so on. Since 7 shares no factor with field sizes of 2, 4 or 8
    // bytes, the cuts fall at changing places within the fields.
    for (size_t length = 0; length < bytes.size(); length += 7)
    {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_THROW(ReadOne<VymModel>(cut), CArchiveException) << length;
    }
}

// Asks for a stop at the given object record.
class StopAtObject final : public VywSerializeObserver
{
public:
    explicit StopAtObject(int stopAt) : m_stopAt(stopAt) {}
    // Once the limit is reached, each further question is answered with yes as well. With a limit
    // of 3 the first two answers are no.
    bool OnIsExistStopRequest() override { return ++m_asked >= m_stopAt; }
    void OnProgress(size_t, size_t) override {}
    int m_asked = 0;

private:
    int m_stopAt;
};

TEST_F(ModelRoundTripTest, StopRequestEndsTheLoadSilently)
{
    // The archive gets only a pointer, so the observer is declared before it and outlives it.
    StopAtObject observer(3);
    CMemFile file(bytes);
    VymArchive ar(&file, CArchive::load);
    ar.SetObserver(&observer);
    // A stop raises CUserException, so callers can tell it from a damaged file and need not show
    // an error. The count of 3 below proves that reading ended at the first yes.
    EXPECT_THROW((void)ar.ReadObject(nullptr), CUserException);
    EXPECT_EQ(observer.m_asked, 3);
}

TEST_F(ModelRoundTripTest, ObjectDyingWhileStillBeingReadIsNotReported)
{
    // FinishReading is left out on purpose: these objects still count as being read, and that
    // state is what keeps their deletion quiet.
    boost::intrusive_ptr<VymModel> unfinished = ReadOne<VymModel>(bytes);
    auto listener = std::make_shared<RecordingListener>();
    unfinished->AddEventListener(listener);
    // A bare pointer, since a counted one would keep the tree alive. After the next line it serves
    // only as an address to compare.
    const VymInstance* root = unfinished->GetRootInstance().get();
    unfinished->SetRootInstance(nullptr);   // the last reference of the unfinished tree
    EXPECT_FALSE(listener->Saw(RecordingListener::Deleted, root));
    EXPECT_EQ(listener->Count(RecordingListener::Deleted), 0u);
}

// Record of a mesh shape as documents of an older schema hold it.
Bytes OldMeshRecord(WORD schema, bool withName, bool withVisible)
{
    // The flags, not the schema, decide which fields are written, so the caller has to pass a
    // matching pair: the name came with schema 15 and visibility with 16.
    ByteWriter w;
    w.NewClass(schema, "VymMesh").Guid(kGuid);
    w(WORD(0))(WORD(0));                   // model, body-belong-to
    w(static_cast<DWORD>(ON_Color(7, 8, 9)));
    w(WORD(0));                            // parent body
    if (withName)
        w.Wide(L"N");
    if (withVisible)
        w(BYTE(0));
    w(WORD(0))(WORD(0));                   // material, primitive
    return w.bytes;
}

TEST(VymRecordTest, ShapeFieldsDependOnTheSchema)
{
    struct Case
    {
        WORD schema;
        std::wstring name;
        bool visible;
    };
    // Fields that a schema lacks fall back to an empty name and to visible. The stored visibility
    // is false, so a reader that skipped the byte would be noticed.
    const std::vector<Case> cases = {{14, L"", true}, {15, L"N", true}, {16, L"N", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.schema);
        auto mesh = ReadOne<VymMesh>(OldMeshRecord(c.schema, c.schema >= 15, c.schema >= 16));
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->GetUUID(), kGuid);
        EXPECT_EQ(mesh->GetColor(), ON_Color(7, 8, 9));
        EXPECT_EQ(mesh->GetName(), c.name);
        EXPECT_EQ(mesh->IsVisible(), c.visible);
        EXPECT_EQ(mesh->GetChangedCount(), 1) << "reading writes without notices";
    }
}

TEST(VymRecordTest, CurrentShapeRecordIsTheSchema16Layout)
{
    boost::intrusive_ptr<VymMesh> mesh = ReadOne<VymMesh>(OldMeshRecord(16, true, true));
    ASSERT_TRUE(mesh);
    // Writing the read mesh must give back the same bytes, which catches a field that is read but
    // lost on writing. The fixed GUID makes both calls build equal records.
    EXPECT_EQ(Store([&](CArchive& ar) { ar.WriteObject(mesh.get()); }), OldMeshRecord(16, true, true));
}

TEST(VymRecordTest, OldBodyRecordKeysProxyMeshesByToleranceAndDefaultDivision)
{
    ByteWriter w;
    w.NewClass(12, "VymBody").Guid(kGuid);   // class 1, object 2
    w(WORD(0));                              // model
    w(ULONGLONG(0))(ULONGLONG(0));           // parents, shapes
    w.Wide(L"old");
    w(ULONGLONG(2));
    // The first mesh describes its class, which becomes number 3 after the body's class 1 and
    // object 2. The second only refers back to it: 0x8003 is the class flag 0x8000 combined with
    // 3.
    auto meshRecord = [&](bool newClass) {
        if (newClass)
            w.NewClass(12, "VymMesh");   // class 3
        else
            w(WORD(0x8003));
        w.Guid(kGuid)(WORD(0))(WORD(2));   // model, body-belong-to: the body
        w(static_cast<DWORD>(ON_Color(0, 255, 0, 255)))(WORD(0));
        w(WORD(0))(WORD(0));
    };
    // The old form has one double per entry as its key. The larger value is written first, so the
    // order checked below comes from the map and not from the record.
    w(0.5);
    meshRecord(true);
    w(0.1);
    meshRecord(false);

    auto read = ReadOne<VymBody>(w.bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetName(), L"old");
    ASSERT_EQ(read->GetProxyMeshes().size(), 2u);
    auto it = read->GetProxyMeshes().begin();
    EXPECT_EQ(it->first.first, 0.1);
    // The record holds no second key value; 8 is what reading fills in for old entries.
    EXPECT_EQ(it->first.second, 8.0);
    EXPECT_EQ(it->second->GetBodyBelongTo(), read.get());
    ++it;
    EXPECT_EQ(it->first.first, 0.5);
    EXPECT_EQ(it->first.second, 8.0);

    // Written again, the entries take the two-tolerance form.
    const Bytes again = Store([&](CArchive& ar) { ar.WriteObject(read.get()); });
    auto reread = ReadOne<VymBody>(again);
    ASSERT_EQ(reread->GetProxyMeshes().size(), 2u);
    EXPECT_EQ(reread->GetProxyMeshes().begin()->first.first, 0.1);
    EXPECT_EQ(reread->GetProxyMeshes().begin()->first.second, 8.0);
    EXPECT_EQ(reread->GetProxyMeshes().rbegin()->first.first, 0.5);
}

// A body record with the given shape-list part.
Bytes BodyWithShapes(const std::function<void(ByteWriter&)>& shapes)
{
    ByteWriter w;
    // The parent list is empty and the callback supplies the whole shape list, count included. The
    // name and an empty proxy list follow, so a body with an intact list is complete.
    w.NewClass(16, "VymBody").Guid(kGuid)(WORD(0))(ULONGLONG(0));
    shapes(w);
    w.Wide(L"")(ULONGLONG(0));
    return w.bytes;
}

TEST(VymRecordTest, DamagedRecordsAreRefused)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        int cause;
    };
    // Each part of this record is well formed and can be read to its end. Only the combination is
    // refused: an instance may have a child assembly or a child body, not both.
    ByteWriter twoChildren;
    twoChildren.NewClass(16, "VymInstance").Guid(kGuid)(WORD(0))(WORD(0));
    twoChildren.NewClass(16, "VymAssembly").Guid(kGuid)(WORD(0))(ULONGLONG(0))(ULONGLONG(0));
    twoChildren.NewClass(16, "VymBody").Guid(kGuid)(WORD(0))(ULONGLONG(0))(ULONGLONG(0)).Wide(L"")(ULONGLONG(0));
    twoChildren(BYTE(1)).Wide(L"")(BYTE(0));
    // The record stops right after the class description. The class therefore has to be refused
    // before any content is read, or the cause would be endOfFile instead of badClass.
    ByteWriter wrongClass;
    wrongClass.NewClass(16, "VymInstance").Guid(kGuid)(WORD(0))(WORD(0))(WORD(0));
    wrongClass.NewClass(16, "VymAssembly");   // where a body is expected
    ByteWriter unknownClass;
    unknownClass.NewClass(16, "VymNoSuchClass");

    // The causes tell three kinds of damage apart: endOfFile for counts the data cannot hold,
    // badClass for a class that is unknown or does not fit, and genericException for content that
    // can be read but makes no valid graph.
    const std::vector<Case> cases = {
        {"list count beyond the data", BodyWithShapes([](ByteWriter& w) { w(ULONGLONG(1) << 40); }),
         CArchiveException::endOfFile},
        {"largest list count", BodyWithShapes([](ByteWriter& w) { w(std::numeric_limits<ULONGLONG>::max()); }),
         CArchiveException::endOfFile},
        {"null entry in a list", BodyWithShapes([](ByteWriter& w) { w(ULONGLONG(1))(WORD(0)); }),
         CArchiveException::genericException},
        {"instance with two children", twoChildren.bytes, CArchiveException::genericException},
        {"reference of the wrong class", wrongClass.bytes, CArchiveException::badClass},
        {"unknown class", unknownClass.bytes, CArchiveException::badClass},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            CMemFile file(c.bytes);
            // The document archive is used directly, without the expected type that ReadOne brings
            // along, so the wrong-class case is refused at the inner reference and not at the top.
            VymArchive ar(&file, CArchive::load);
            (void)ar.ReadObject(nullptr);
            ADD_FAILURE() << "no exception";
        }
        catch (const CArchiveException& e)
        {
            EXPECT_EQ(e.m_cause, c.cause);
        }
    }
}

TEST(VymRecordTest, ShapeListedByABodyItDoesNotNameIsRefusedAfterReading)
{
    // The body lists the mesh, but the mesh names no parent body. Each record is valid taken
    // alone, so only a comparison of both sides reveals the mismatch.
    const Bytes bytes = BodyWithShapes([](ByteWriter& w) {
        w(ULONGLONG(1));
        w.NewClass(16, "VymMesh").Guid(kGuid)(WORD(0))(WORD(0));
        w(static_cast<DWORD>(ON_Color(0, 0, 0)))(WORD(0));   // colour; parent body: none
        w.Wide(L"")(BYTE(1))(WORD(0))(WORD(0));
    });
    auto body = ReadOne<VymBody>(bytes);
    ASSERT_TRUE(body);
    // The record has no model, so the body itself is passed in as the start of the finishing pass.
    EXPECT_THROW(FinishReading(*body), CArchiveException);
}

} // namespace
} // namespace Vy::Test
