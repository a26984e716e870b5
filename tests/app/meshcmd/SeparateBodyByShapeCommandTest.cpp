// One body per shape: multi-shape bodies of a view's model become an
// assembly of single-shape bodies under every instance that held them.
#include "app/meshcmd/SeparateBodyByShapeCommand.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/app/shell/TreeItemText.h"
#include "ui/AssemblyDialog.h"
#include "ui/AssemblyTree.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

namespace {

using Vy::VymBody;
using Vy::VymInstance;
using Vy::VymShape;

class NamesAsked : public SeparateBodyByShapeCommand::SetInstanceNameCallback
{
public:
    std::wstring operator()(boost::intrusive_ptr<VymShape> shape) override
    {
        asked.push_back(shape->GetName());
        return L"part " + shape->GetName();
    }
    std::vector<std::wstring> asked;
};

class SeparateBodies : public ProgramFrameTest::ProgramFrame
{
protected:
    // A body under a new instance of the root assembly holding one mesh shape
    // per name.
    boost::intrusive_ptr<VymBody> AddBody(const std::vector<std::wstring>& names)
    {
        const auto model = document.GetVymModel();
        auto body = model->Create<VymBody>();
        AddInstanceOf(body);
        for (const auto& name : names) {
            auto shape = model->Create<Vy::VymMesh>();
            shape->SetName(name);
            body->AddShape(shape);
        }
        return body;
    }
    boost::intrusive_ptr<VymInstance> AddInstanceOf(const boost::intrusive_ptr<VymBody>& body)
    {
        const auto model = document.GetVymModel();
        auto instance = model->Create<VymInstance>();
        instance->SetChildBody(body);
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
        return instance;
    }
    void Separate(CTarnwickView* view, boost::shared_ptr<SeparateBodyByShapeCommand::SetInstanceNameCallback> namer)
    {
        SeparateBodyByShapeCommand command(view);
        if (namer)
            command.SetCallback(namer);
        command.DoCommand();
        EXPECT_TRUE(ui->GetMessageTexts().empty());
    }
    // Whether the assembly palette's tree has an item with the text.
    bool PaletteShows(const std::wstring& text)
    {
        return AppTest::TreeHasItemText(*frame.GetAssemblyPalette().GetTreeCtrl(), text);
    }
};

// The names and the single shape of the instances of `instance`'s assembly.
std::vector<std::pair<std::wstring, std::wstring>> SeparatedParts(const VymInstance& instance)
{
    std::vector<std::pair<std::wstring, std::wstring>> parts;
    const auto assembly = instance.GetChildAssembly();
    if (!assembly)
        return parts;
    for (const auto& part : assembly->GetChildInstances()) {
        const auto body = part->GetChildBody();
        EXPECT_TRUE(body && body->GetShapes().size() == 1) << "one body with one shape per part";
        if (body && body->GetShapes().size() == 1)
            parts.emplace_back(part->GetName(), body->GetShapes().front()->GetName());
    }
    return parts;
}

using Parts = std::vector<std::pair<std::wstring, std::wstring>>;

} // namespace

// A body of shapes A, B and C becomes an assembly of instances A, B and C
// (or the callback's names, asked in shape order), each with a body of its
// own shape; the palette shows the new instances.
TEST_F(SeparateBodies, EachShapeGetsAnInstanceAndBodyNamedByShapeOrCallback)
{
    for (const bool withCallback : {false, true}) {
        document.GetVymModel()->Initialize();
        CTarnwickView* view = Open<CTarnwickView>(false);
        frame.MDIActivate(view->GetParent());
        const auto body = AddBody({L"A", L"B", L"C"});
        const boost::intrusive_ptr<VymInstance> holder(body->GetParentInstances().front());
        const auto shapes = body->GetShapes();
        auto namer = boost::make_shared<NamesAsked>();
        Separate(view, withCallback ? namer : nullptr);

        const std::wstring prefix = withCallback ? L"part " : L"";
        EXPECT_EQ(SeparatedParts(*holder), (Parts{{prefix + L"A", L"A"}, {prefix + L"B", L"B"}, {prefix + L"C", L"C"}}));
        EXPECT_EQ(namer->asked, withCallback ? (std::vector<std::wstring>{L"A", L"B", L"C"}) : std::vector<std::wstring>{});
        EXPECT_TRUE(body->GetParentInstances().empty());
        EXPECT_TRUE(body->GetShapes().empty());
        for (const auto& shape : shapes)
            EXPECT_NE(shape->GetParentBody(), body.get());
        EXPECT_TRUE(document.IsModified());
        EXPECT_TRUE(PaletteShows(prefix + L"B")) << "palettes rebuilt";
        document.SetModifiedFlag(FALSE);
        views.CloseAll();
    }
}

// A body under two instances is separated once and both instances hold the
// same new assembly with every shape; a body of one shape beside it stays.
TEST_F(SeparateBodies, ABodyUnderTwoInstancesIsSeparatedOnceForBoth)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto body = AddBody({L"A", L"B"});
    const auto first = body->GetParentInstances().front();
    const auto second = AddInstanceOf(body);
    const auto single = AddBody({L"S"});
    auto namer = boost::make_shared<NamesAsked>();
    Separate(view, namer);

    EXPECT_EQ(namer->asked, (std::vector<std::wstring>{L"A", L"B"})) << "each body once";
    const Parts expected{{L"part A", L"A"}, {L"part B", L"B"}};
    EXPECT_EQ(SeparatedParts(*first), expected);
    EXPECT_EQ(SeparatedParts(*second), expected);
    EXPECT_EQ(first->GetChildAssembly(), second->GetChildAssembly());
    EXPECT_FALSE(first->GetChildBody());
    EXPECT_FALSE(second->GetChildBody());
    EXPECT_EQ(single->GetShapes().size(), 1u);
    EXPECT_EQ(single->GetParentInstances().size(), 1u);
    EXPECT_TRUE(single->GetParentInstances().front()->GetChildBody() == single);
}

// With no multi-shape body the tree stays as it was (an empty body
// included), and the document is still marked modified.
TEST_F(SeparateBodies, SingleShapeAndEmptyBodiesStay)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto one = AddBody({L"A"});
    const auto none = AddBody({});
    const auto holderOfOne = one->GetParentInstances().front();
    const auto holderOfNone = none->GetParentInstances().front();
    const size_t children = document.GetVymModel()->GetRootInstance()->GetChildAssembly()->GetChildInstances().size();
    Separate(view, nullptr);

    EXPECT_EQ(holderOfOne->GetChildBody(), one);
    EXPECT_EQ(holderOfNone->GetChildBody(), none);
    EXPECT_EQ(one->GetShapes().size(), 1u);
    EXPECT_EQ(document.GetVymModel()->GetRootInstance()->GetChildAssembly()->GetChildInstances().size(), children);
    EXPECT_TRUE(document.IsModified());
}

// The faces of a B-rep body belong together: a box of six faces keeps its
// one body and instance, while a mesh body beside it is separated.
TEST_F(SeparateBodies, ABodyOfBrepFacesStaysWhole)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = document.GetVymModel();
    auto box = model->Create<VymBody>();
    const auto holder = AddInstanceOf(box);
    for (int i = 0; i < 6; ++i)
        box->AddShape(model->Create<Vy::VymFace>());
    const auto meshes = AddBody({L"A", L"B"});
    const auto meshHolder = meshes->GetParentInstances().front();
    Separate(view, nullptr);

    EXPECT_EQ(holder->GetChildBody(), box);
    EXPECT_EQ(box->GetShapes().size(), 6u);
    EXPECT_EQ(SeparatedParts(*meshHolder), (Parts{{L"A", L"A"}, {L"B", L"B"}}));
}
