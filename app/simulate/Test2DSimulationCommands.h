#pragma once
// The two 2-D development simulations of the "シミュレーション" popup. Both
// read the loop of "loop.txt" in the process's current folder, draw it red
// into the model of their view (which is not cleared: every run adds), draw
// their result cyan and report the elapsed time "%lf sec" in a message box.
//
// Test2DEnvelopeCommand ("2次元包絡線シミュレーション", 33076): the loop
// with its corners rounded by arcs of radius 1 (BuildEnvelopeLoop2D).
// Test2DExpansionCommand ("2次元拡張物理シミュレーション", 33061): a circle
// of 3600 points and radius 10 about the origin grows inside the loop
// (ExpandLoop2D); every step is drawn as edges coloured by length
// (RegistLoopCallbackOnStep).
//
// A loop file that cannot be read, or a loop without three corners for the
// envelope, ends the command with its reason before anything is drawn.
// User-interface thread only.

#include "app/frame/TarnwickUninterruptCommand.h"

namespace Vy {
class VyvView;
}

class Test2DEnvelopeCommand : public TarnwickUninterruptCommand
{
public:
    explicit Test2DEnvelopeCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

class Test2DExpansionCommand : public TarnwickUninterruptCommand
{
public:
    explicit Test2DExpansionCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
