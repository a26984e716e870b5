#include "core/document/VywBackIteratorResolver.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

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
        Resolve(&model);
        if (boost::intrusive_ptr<VymInstance> root = model.GetRootInstance())
            Instance(*root);
        for (const boost::intrusive_ptr<VymUserObject>& object : model.GetUserObjects())
            if (object)
                Resolve(object.get());
    }

    // The links back from the objects reached to objects the file holds but
    // nothing of the model does: instances listed as parents of a body or an
    // assembly of the tree that no assembly of it lists (nor the model as its
    // root), co-edges listed by an edge that no loop of the tree holds, edges
    // listed by a vertex that none of those holds. Nothing owns such an
    // object: the first hand that took and dropped one would free it while
    // the object that lists it still points at it. Each is unlinked from what
    // it names in the tree, with the operations that unlink it in an edit,
    // and leaves the model's registry: no walk of the model meets it again.
    void DropStrayLinks(VymModel& model)
    {
        std::vector<boost::intrusive_ptr<VymInstance>> parents;
        std::vector<boost::intrusive_ptr<VymTEdge>> tedges;
        std::vector<std::pair<boost::intrusive_ptr<VymEdge>, boost::intrusive_ptr<VymVertex>>> edgeEnds;
        for (VymObject* object : m_order)
        {
            if (auto* body = dynamic_cast<VymBody*>(object))
                CollectStrays(body->GetParentInstances(), parents);
            else if (auto* assembly = dynamic_cast<VymAssembly*>(object))
                CollectStrays(assembly->GetParentInstances(), parents);
            else if (auto* edge = dynamic_cast<VymEdge*>(object))
                CollectStrays(edge->GetTEdges(), tedges);
            else if (auto* vertex = dynamic_cast<VymVertex*>(object))
            {
                for (VymEdge* edge : vertex->GetEdges())
                    if (!m_reached.count(edge))
                        edgeEnds.emplace_back(edge, vertex);
            }
        }
        for (const auto& parent : parents)
            parent->EraseChild();
        for (const auto& tedge : tedges)
            tedge->EraseEdge();
        for (const auto& [edge, vertex] : edgeEnds)
            edge->EraseVertex(vertex);
        for (const auto& parent : parents)
            model.ForgetModelObject(parent.get());
        for (const auto& tedge : tedges)
            model.ForgetModelObject(tedge.get());
        for (const auto& [edge, vertex] : edgeEnds)
            model.ForgetModelObject(edge.get());
    }

private:
    void Resolve(VymObject* object)
    {
        m_resolver.ResolveBackLinks(object);
        if (m_reached.insert(object).second)
            m_order.push_back(object);
    }

    template <class List, class Held>
    void CollectStrays(const List& listed, std::vector<Held>& strays) const
    {
        for (auto* object : listed)
        {
            if (!m_reached.count(object) &&
                std::find(strays.begin(), strays.end(), Held(object)) == strays.end())
                strays.emplace_back(object);
        }
    }

    void Instance(VymInstance& instance)
    {
        Resolve(&instance);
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
        Resolve(&assembly);
        for (const boost::intrusive_ptr<VymInstance>& child : assembly.GetChildInstances())
            if (child)
                Instance(*child);
        m_path.erase(&assembly);
    }

    void Body(VymBody& body)
    {
        Resolve(&body);
        for (const boost::intrusive_ptr<VymShape>& shape : body.GetShapes())
        {
            if (!shape)
                continue;
            if (shape->IsKindOf(RUNTIME_CLASS(VymFace)))
                Face(static_cast<VymFace&>(*shape));
            else if (shape->IsKindOf(RUNTIME_CLASS(VymMesh)))
                Mesh(static_cast<VymMesh&>(*shape));
            else
                Resolve(shape.get());
        }
        for (const auto& [key, mesh] : body.GetProxyMeshes())
            if (mesh)
                Mesh(*mesh);
    }

    void Mesh(VymMesh& mesh)
    {
        Resolve(&mesh);
        if (boost::intrusive_ptr<VymMaterial> material = mesh.GetMaterial())
            Resolve(material.get());
        if (boost::intrusive_ptr<VymTexture> texture = mesh.GetTexture())
            Resolve(texture.get());
    }

    void Face(VymFace& face)
    {
        Resolve(&face);
        if (boost::intrusive_ptr<VymSurface> surface = face.GetSurface())
        {
            Resolve(surface.get());
            if (boost::intrusive_ptr<VymMaterial> material = surface->GetMaterial())
                Resolve(material.get());
            if (boost::intrusive_ptr<VymTexture> texture = surface->GetTexture())
                Resolve(texture.get());
        }
        for (const boost::intrusive_ptr<VymLoop>& loop : face.GetLoops())
        {
            if (!loop)
                continue;
            Resolve(loop.get());
            for (const boost::intrusive_ptr<VymTEdge>& tedge : loop->GetTEdges())
                if (tedge)
                    TEdge(*tedge);
        }
    }

    void TEdge(VymTEdge& tedge)
    {
        Resolve(&tedge);
        if (boost::intrusive_ptr<VymUVCurve> uvCurve = tedge.GetUVCurve())
            Resolve(uvCurve.get());
        boost::intrusive_ptr<VymEdge> edge = tedge.GetEdge();
        if (!edge)
            return;
        Resolve(edge.get());
        if (boost::intrusive_ptr<VymCurve> curve = edge->GetCurve())
            Resolve(curve.get());
        for (size_t end = 0; end < 2; ++end)
            if (boost::intrusive_ptr<VymVertex> vertex = edge->GetVertex(end))
                Resolve(vertex.get());
    }

    VywBackIteratorResolver& m_resolver;
    std::unordered_set<const VymAssembly*> m_path;   // the assemblies above the one being walked
    bool m_loopFound = false;
    std::unordered_set<const VymObject*> m_reached;  // every object resolved
    std::vector<VymObject*> m_order;                 // the same, in the order first reached
};

} // namespace

void VywBackIteratorResolver::ResolveAfterLoad(VymModel& model)
{
    Walk walk(*this);
    walk.Model(model);
    walk.DropStrayLinks(model);
    if (walk.LoopFound())
        AfxThrowArchiveException(CArchiveException::genericException);
}

} // namespace Vy
