#include "core/document/VywBackIteratorResolver.h"

#include <unordered_set>

#include "platform/mfc/CException.h"

#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymInstance.h"
#include "core/model/VymLoop.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymSurface.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymTexture.h"
#include "core/model/VymUVCurve.h"
#include "core/model/VymUserObject.h"
#include "core/model/VymVertex.h"

namespace Vy {

namespace {

class Walk
{
public:
    explicit Walk(VywBackIteratorResolver& resolver) : m_resolver(resolver) {}

    bool LoopFound() const { return m_loopFound; }

    void Model(VymModel& model)
    {
        m_resolver.ResolveBackLinks(&model);
        if (boost::intrusive_ptr<VymInstance> root = model.GetRootInstance())
            Instance(*root);
        for (const boost::intrusive_ptr<VymUserObject>& object : model.GetUserObjects())
            if (object)
                m_resolver.ResolveBackLinks(object.get());
    }

private:
    void Instance(VymInstance& instance)
    {
        m_resolver.ResolveBackLinks(&instance);
        if (boost::intrusive_ptr<VymAssembly> assembly = instance.GetChildAssembly())
        {
            // An assembly that holds itself, directly or further down, would
            // be walked for ever: such a file is refused. The loop is undone
            // here first, or its objects would keep each other alive after
            // the refusal.
            if (m_path.count(assembly.get()))
            {
                instance.EraseChild();
                m_loopFound = true;
                return;
            }
            Assembly(*assembly);
        }
        else if (boost::intrusive_ptr<VymBody> body = instance.GetChildBody())
            Body(*body);
    }

    void Assembly(VymAssembly& assembly)
    {
        m_path.insert(&assembly);
        m_resolver.ResolveBackLinks(&assembly);
        for (const boost::intrusive_ptr<VymInstance>& child : assembly.GetChildInstances())
            if (child)
                Instance(*child);
        m_path.erase(&assembly);
    }

    void Body(VymBody& body)
    {
        m_resolver.ResolveBackLinks(&body);
        for (const boost::intrusive_ptr<VymShape>& shape : body.GetShapes())
        {
            if (!shape)
                continue;
            if (shape->IsKindOf(RUNTIME_CLASS(VymFace)))
                Face(static_cast<VymFace&>(*shape));
            else if (shape->IsKindOf(RUNTIME_CLASS(VymMesh)))
                Mesh(static_cast<VymMesh&>(*shape));
            else
                m_resolver.ResolveBackLinks(shape.get());
        }
        for (const auto& [key, mesh] : body.GetProxyMeshes())
            if (mesh)
                Mesh(*mesh);
    }

    void Mesh(VymMesh& mesh)
    {
        m_resolver.ResolveBackLinks(&mesh);
        if (boost::intrusive_ptr<VymMaterial> material = mesh.GetMaterial())
            m_resolver.ResolveBackLinks(material.get());
        if (boost::intrusive_ptr<VymTexture> texture = mesh.GetTexture())
            m_resolver.ResolveBackLinks(texture.get());
    }

    void Face(VymFace& face)
    {
        m_resolver.ResolveBackLinks(&face);
        if (boost::intrusive_ptr<VymSurface> surface = face.GetSurface())
        {
            m_resolver.ResolveBackLinks(surface.get());
            if (boost::intrusive_ptr<VymMaterial> material = surface->GetMaterial())
                m_resolver.ResolveBackLinks(material.get());
        }
        for (const boost::intrusive_ptr<VymLoop>& loop : face.GetLoops())
        {
            if (!loop)
                continue;
            m_resolver.ResolveBackLinks(loop.get());
            for (const boost::intrusive_ptr<VymTEdge>& tedge : loop->GetTEdges())
                if (tedge)
                    TEdge(*tedge);
        }
    }

    void TEdge(VymTEdge& tedge)
    {
        m_resolver.ResolveBackLinks(&tedge);
        if (boost::intrusive_ptr<VymUVCurve> uvCurve = tedge.GetUVCurve())
            m_resolver.ResolveBackLinks(uvCurve.get());
        boost::intrusive_ptr<VymEdge> edge = tedge.GetEdge();
        if (!edge)
            return;
        m_resolver.ResolveBackLinks(edge.get());
        if (boost::intrusive_ptr<VymCurve> curve = edge->GetCurve())
            m_resolver.ResolveBackLinks(curve.get());
        for (size_t end = 0; end < 2; ++end)
            if (boost::intrusive_ptr<VymVertex> vertex = edge->GetVertex(end))
                m_resolver.ResolveBackLinks(vertex.get());
    }

    VywBackIteratorResolver& m_resolver;
    std::unordered_set<const VymAssembly*> m_path;   // the assemblies above the one being walked
    bool m_loopFound = false;
};

} // namespace

void VywBackIteratorResolver::ResolveAfterLoad(VymModel& model)
{
    Walk walk(*this);
    walk.Model(model);
    if (walk.LoopFound())
        AfxThrowArchiveException(CArchiveException::genericException);
}

} // namespace Vy
