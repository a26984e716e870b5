// Tarnwick_BREPView: the B-rep view. It shows the second model of its
// CTarnwickDoc (no model for another document) on a blue-grey background,
// answers 32896 with the B-rep topology check (CheckBrepTopologyCommand) and
// 33009 with the face count (CountFaceCommand). The program makes none
// itself; where one exists, commands find it as view 2. User-interface
// thread only.
#pragma once

#include "app/frame/Tarnwick_3DViewBase.h"

class Tarnwick_BREPView : public Tarnwick_3DViewBase
{
    DECLARE_DYNCREATE(Tarnwick_BREPView)

public:
    Tarnwick_BREPView();
    ~Tarnwick_BREPView() override;

protected:
    BOOL OnCommandMap(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    boost::intrusive_ptr<Vy::VymModel> OnGetModel() const override;
};
