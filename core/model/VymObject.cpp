#include "core/model/VymObject.h"

#include <stdexcept>

#include "core/model/VyaVisitor.h"
#include "core/model/VymModel.h"
#include "mesh/VymArchive.h"
#include "platform/mfc/CException.h"

namespace Vy {

IMPLEMENT_DYNAMIC(VymObject, CObject)

namespace {

// While an object runs its deletion path its count holds this value, so that
// a reference taken and dropped meanwhile (a listener looking at the object)
// cannot start the deletion a second time.
constexpr int32_t kDeletingCount = 1 << 29;

} // namespace

void intrusive_ptr_add_ref(const VymObject* object) { object->AddRef(); }
void intrusive_ptr_release(const VymObject* object) { object->Release(); }

VymObject::VymObject()
{
    if (UuidCreate(&m_uuid) == RPC_S_UUID_NO_ADDRESS)
        throw std::runtime_error("cannot create uuid.");
}

VymObject::~VymObject() = default;

void VymObject::AddRef() const
{
    m_nRefCount.fetch_add(1, std::memory_order_relaxed);
}

void VymObject::Release() const
{
    if (m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    m_nRefCount.store(kDeletingCount, std::memory_order_relaxed);
    auto* self = const_cast<VymObject*>(this);
    self->OnDeleteObject();
    delete self;
}

void VymObject::DropLoadHold(const void* object, bool abandoned)
{
    const auto* self = static_cast<const VymObject*>(object);
    if (abandoned)
        self->Release();
    else
        self->m_nRefCount.fetch_sub(1, std::memory_order_acq_rel);   // left to its readers' references
}

void VymObject::NotifyModify()
{
    ++m_nChangedCount;
    OnPreModify();
}

void VymObject::Traverse(VyaVisitor& visitor)
{
    if (visitor.Visit(boost::intrusive_ptr<VymObject>(this)))
        OnTraverseChildren(visitor);
    visitor.PostVisit(boost::intrusive_ptr<VymObject>(this));
}

void VymObject::OnPreModify()
{
}

void VymObject::OnDeleteObject()
{
}

void VymObject::OnFinishDeserialize()
{
    m_bDeserializing = false;
}

VymArchive& VymObject::AsVymArchive(CArchive& ar)
{
    auto* archive = dynamic_cast<VymArchive*>(&ar);
    if (!archive)
        throw std::logic_error("model objects are written and read only through a VymArchive");
    return *archive;
}

unsigned VymObject::GetLoadingSchema(VymArchive& ar)
{
    return ar.GetVymObjectSchema() & 0x7FFFFFFFu;
}

// The GUID record is the identifier's 16 bytes as they lie in memory (Data1,
// Data2 and Data3 little-endian, then Data4).
void VymObject::Serialize(CArchive& ar)
{
    VymArchive& archive = AsVymArchive(ar);
    if (ar.IsLoading())
    {
        m_bDeserializing = true;
        // Nothing holds an object yet while its record is read: the archive
        // does, so a load that fails frees it.
        AddRef();
        // A model's objects name it by a plain pointer: it goes after them.
        archive.HoldWhileLoading(this, &DropLoadHold, dynamic_cast<const VymModel*>(this) != nullptr);
    }
    archive.CommunicateToObserver();
    if (ar.IsStoring())
    {
        ar.Write(&m_uuid, sizeof m_uuid);
        return;
    }
    GUID stored;
    if (ar.Read(&stored, sizeof stored) != sizeof stored)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    m_uuid = stored;
}

} // namespace Vy
