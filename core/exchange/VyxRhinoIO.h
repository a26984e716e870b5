// VyxRhinoIO: the 3dm importer (Rhino files) into a model.
//
// Import adds the file's objects to the given model without clearing it
// first; every failure is a std::runtime_error with a short English text.
// The 3dm reader is not built yet: Import throws std::logic_error saying so
// (callers that show an importer's text show this one). One importer serves
// one thread.
#pragma once

#include "core/model/VymIntrusivePtr.h"

#include <map>

namespace Vy {

class VyxRhinoIO
{
public:
    // What the importer records per body it makes; nothing yet.
    struct ExtraInfo
    {
    };

    VyxRhinoIO(double tolerance, bool flag);
    virtual ~VyxRhinoIO();
    VyxRhinoIO(const VyxRhinoIO&) = delete;
    VyxRhinoIO& operator=(const VyxRhinoIO&) = delete;

    void Import(const wchar_t* path, boost::intrusive_ptr<VymModel> model, std::map<VymBody*, ExtraInfo>* extraInfo);

private:
    double m_dTolerance;
    bool m_bFlag;
};

} // namespace Vy
