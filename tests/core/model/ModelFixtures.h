#pragma once
// Small shapes, listeners and archive helpers shared by the model tests.

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/model/VyaVisitor.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelEventListener.h"
#include "core/model/VymObjectFriend.h"
#include "core/model/VymShape.h"
#include "mesh/VymArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/opennurbs/ON_Uuid.h"

namespace Vy::Test {

using Bytes = std::vector<BYTE>;

// A kind of shape that, like annotations and voxel shapes, is never copied.
class UncopiedShape : public VymShape
{
    DECLARE_DYNCREATE(UncopiedShape)

public:
    UncopiedShape() = default;
    bool IsDuplicable() const override { return false; }
    bool Transform(const ON_Xform&, std::set<void*>&) override { return true; }

protected:
    void OnTraverseChildren(VyaVisitor&) const override {}
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap&, boost::intrusive_ptr<VymModel>) const override
    {
        return nullptr;
    }
};

// A shape whose copy always fails although it claims to be copyable.
class FailingCopyShape : public VymShape
{
    DECLARE_DYNCREATE(FailingCopyShape)

public:
    FailingCopyShape() = default;
    bool Transform(const ON_Xform&, std::set<void*>&) override { return true; }
    // A plain box, so that box code can see the shape.
    bool CalcBoundingBox(ON_BoundingBox& box) const override
    {
        box = m_box;
        return m_hasBox;
    }
    bool DeepCopy(boost::intrusive_ptr<FailingCopyShape>, VyuDuplicateMap&) const { return false; }

    ON_BoundingBox m_box;
    bool m_hasBox = false;

protected:
    void OnTraverseChildren(VyaVisitor&) const override {}
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override
    {
        return DuplicateThrough<FailingCopyShape>(map, std::move(target));
    }
};

// Records every notice a model sends.
class RecordingListener final : public VymModelEventListener
{
public:
    enum Kind
    {
        Created,
        Deleted,
        Remained
    };
    struct Event
    {
        Kind kind;
        const VymModelObject* object;
    };

    void OnCreateModelObject(VymModelObject* object) override { Record(Created, object); }
    void OnDeleteModelObject(VymModelObject* object) override { Record(Deleted, object); }
    void OnDeleteModelRemainModelObject(VymModelObject* object) override { Record(Remained, object); }

    size_t Count(Kind kind) const
    {
        size_t n = 0;
        for (const Event& e : events)
            n += e.kind == kind ? 1 : 0;
        return n;
    }
    bool Saw(Kind kind, const VymModelObject* object) const
    {
        for (const Event& e : events)
        {
            if (e.kind == kind && e.object == object)
                return true;
        }
        return false;
    }

    std::vector<Event> events;
    std::function<void(Kind, VymModelObject*)> reaction;

private:
    void Record(Kind kind, VymModelObject* object)
    {
        events.push_back({kind, object});
        if (reaction)
            reaction(kind, object);
    }
};

// Sets the process-wide back-face default for one scope and restores it.
class BackFaceDefault
{
public:
    explicit BackFaceDefault(bool enable) : m_saved(VymMaterial::IsEnableDefaultBackFaceMaterial())
    {
        VymMaterial::EnableDefaultBackFaceMaterial(enable);
    }
    BackFaceDefault(const BackFaceDefault&) = delete;
    BackFaceDefault& operator=(const BackFaceDefault&) = delete;
    ~BackFaceDefault() { VymMaterial::EnableDefaultBackFaceMaterial(m_saved); }

private:
    bool m_saved;
};

// A mesh shape holding an axis-aligned box.
inline boost::intrusive_ptr<VymMesh> MakeBoxMesh(VymModel& model, const ON_3dPoint& min, const ON_3dPoint& max)
{
    boost::intrusive_ptr<VymMesh> shape = model.Create<VymMesh>();
    boost::intrusive_ptr<VyaMesh> primitive(new VyaMesh);
    primitive->SetDataAsBox(ON_BoundingBox(min, max));
    shape->SetPrimitive(primitive);
    return shape;
}

// The first (and only) body of a new model's default tree.
inline boost::intrusive_ptr<VymBody> WorkBody(VymModel& model)
{
    return boost::intrusive_ptr<VymBody>(model.GetWorkBody());
}

// Writes with a storing VymArchive and returns the bytes.
template <class Write>
Bytes Store(Write&& write)
{
    CMemFile file;
    {
        VymArchive ar(&file, CArchive::store);
        write(ar);
        ar.Close();
    }
    return file.GetData();
}

// Reads `bytes` with a loading VymArchive.
template <class Read>
void Load(const Bytes& bytes, Read&& read)
{
    CMemFile file(bytes);
    VymArchive ar(&file, CArchive::load);
    read(ar);
}

// Runs OnFinishDeserialize over a read graph in the reader's order: the
// model, the instance tree depth-first, then the user objects (every object
// once per path that reaches it).
class FinishWalk final : public VyaVisitor, public VymObjectFriend
{
public:
    bool Visit(boost::intrusive_ptr<VymObject> object) override
    {
        FinishDeserialize(object.get());
        return true;
    }
    void PostVisit(boost::intrusive_ptr<VymObject>) override {}
};

inline void FinishReading(VymObject& root)
{
    FinishWalk walk;
    root.Traverse(walk);
}

// Appends little-endian values to a byte list, to spell out expected records.
struct ByteWriter
{
    Bytes bytes;
    template <class T>
    ByteWriter& operator()(T value)
    {
        BYTE raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    ByteWriter& Text(const char* s)
    {
        bytes.insert(bytes.end(), s, s + std::strlen(s));
        return *this;
    }
    ByteWriter& Raw(const void* data, size_t size)
    {
        const BYTE* p = static_cast<const BYTE*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return *this;
    }
    // A new class record: tag 0xFFFF, schema, name length, name.
    ByteWriter& NewClass(WORD schema, const char* name)
    {
        (*this)(WORD(0xFFFF))(schema)(static_cast<WORD>(std::strlen(name))).Text(name);
        return *this;
    }
    ByteWriter& Guid(const GUID& id) { return Raw(&id, sizeof id); }
    // A wide string record: uint64 UTF-16 unit count, then the units.
    ByteWriter& Wide(const std::wstring& text)
    {
        (*this)(static_cast<ULONGLONG>(text.size()));
        for (wchar_t c : text)
            (*this)(static_cast<WORD>(c));
        return *this;
    }
};

} // namespace Vy::Test
