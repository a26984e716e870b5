#pragma once
// Steps the import commands share: the remembered folder of a command's
// file dialog, a new instance with an empty body under the model's root
// assembly, and the refresh after an import.

#include <string>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymBody;
class VymModel;
class VyvView;
} // namespace Vy

// Shows the open dialog in the section's remembered folder ("OldFolder");
// on OK saves the chosen file's folder and returns the path, else empty.
std::wstring AskImportPath(const wchar_t* section, const wchar_t* defaultExtension, const wchar_t* filter,
                           const wchar_t* title);

// A new unnamed instance appended at the back of the root instance's
// assembly, holding a new empty body; the body.
boost::intrusive_ptr<Vy::VymBody> AddInstanceWithEmptyBody(const boost::intrusive_ptr<Vy::VymModel>& model);

// Marks the view's document modified, refreshes the palettes and fits the
// view with animation and a margin of 0.03.
void FinishImport(Vy::VyvView* view);
