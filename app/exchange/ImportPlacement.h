// What the import commands share: where an import puts what it read in the
// model's assembly tree, and what the view does afterwards.
//
// An import appends one new instance, named after the file (extension
// included), at the back of the root assembly: the assembly the model's root
// instance holds. A model can be left without one (the last shape's erasure
// may take the root's assembly with it), so the import asks first and reads
// nothing when it is missing.
//
// User-interface thread only.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymAssembly;
class VymInstance;
class VymModel;
class VymShape;
class VyvView;
} // namespace Vy

// What an import says when the model has no root assembly to append to.
inline constexpr const wchar_t* kNoRootAssemblyText = L"the model has no root assembly to import into";
// What a menu command shows first when an import read nothing.
inline constexpr const wchar_t* kImportFailedText = L"読み込みに失敗しました";

// Before an import puts what it read in place of the view's model: when the
// view's document holds unsaved work, asks as New and Open do
// (AskToSaveModified: Yes saves, No drops the edit, Cancel keeps it). True
// when the import may go on: also for a view without a document or with an
// unmodified one.
bool MayReplaceViewModel(Vy::VyvView* view);

// The assembly held by the model's root instance; null without one.
boost::intrusive_ptr<Vy::VymAssembly> GetRootAssembly(const boost::intrusive_ptr<Vy::VymModel>& model);

// The part of the path after its last separator.
std::wstring ImportedFileName(const std::wstring& path);

// The path's extension without its dot, ASCII letters in lower case; empty
// without one.
std::wstring LowerCaseExtension(const std::wstring& path);

// A new instance of the model named `name` (unnamed when `name` is empty),
// appended at the back of the root assembly: the one way an import makes
// its top instance. std::runtime_error with kNoRootAssemblyText when the
// model has no root assembly.
boost::intrusive_ptr<Vy::VymInstance> AppendNamedInstance(const boost::intrusive_ptr<Vy::VymModel>& model,
                                                          const std::wstring& name);

// A new instance named like the shape, appended at the back of the root
// assembly, holding a new body whose only shape is `shape`; the instance.
// std::runtime_error when the model has no root assembly.
boost::intrusive_ptr<Vy::VymInstance> AppendShapeUnderNamedInstance(const boost::intrusive_ptr<Vy::VymModel>& model,
                                                                    const boost::intrusive_ptr<Vy::VymShape>& shape);

// The import of one shape from one file: `build` makes the shape in the
// view's model (not in its tree) or gives null when the file cannot be
// read; then the model is reset when asked, the shape named after the file
// and hung under a new instance of that name. Null, with the model as it
// was, when there is no view or model, no root assembly to append to (and
// no reset asked), or no shape; the reason then goes to `why` when given
// (`build` writes its own there).
boost::intrusive_ptr<Vy::VymInstance> ImportShapeFromFile(
    Vy::VyvView* view, const wchar_t* path, bool initializeModel,
    const std::function<boost::intrusive_ptr<Vy::VymShape>(const boost::intrusive_ptr<Vy::VymModel>&)>& build,
    std::string* why = nullptr);

// How an import's failure reaches the user. The readers and the imports
// keep their results (a truth value, a null instance) and take an optional
// `std::string* why` that they fill with a short English reason when they
// read nothing; the menu command that called them shows it with the file's
// name: kImportFailedText (or the import's own heading), two line ends, the
// file's name, ": " and the reason in the program's language
// (ReaderReasonText). It does not mark the document modified (nothing
// changed).
std::wstring ImportFailureText(const std::wstring& path, const std::string& why,
                               const wchar_t* heading = kImportFailedText);
void ReportFailedImport(const std::wstring& path, const std::string& why, const wchar_t* heading = kImportFailedText);

// What an import shows when the model has no root assembly to append to:
// kNoRootAssemblyText in the program's language.
void ReportNoRootAssembly();
// The text of an exception that ended an import, in the program's language
// where it is one of the imports' own reasons (ReaderReasonText), else as it is.
std::wstring ImportExceptionText(const std::exception& error);

// What an import shows when it read a file but passed over some of its
// faces (fewer than three corners, a list cut short, a face without a
// plane): the file's name, kSkippedFacesText and the count.
inline constexpr const wchar_t* kSkippedFacesText = L"の読み込みで、読めない面を読み飛ばしました";
std::wstring SkippedFacesText(const std::wstring& path, size_t faces);
void ReportSkippedFaces(const std::wstring& path, size_t faces);

// What an import shows when it read a file but held some of its colour
// values at the ends of their range (an integer above 255, a float colour
// above 1 or below 0): the file's name, kColoursOutsideText and the count.
inline constexpr const wchar_t* kColoursOutsideText = L"の読み込みで、範囲外の色の値を範囲の端に揃えました";
std::wstring ColoursOutsideText(const std::wstring& path, size_t values);
void ReportColoursOutside(const std::wstring& path, size_t values);

// A new body whose only shape is `shape`, as the child body of `instance`.
void PutShapeInNewBody(const boost::intrusive_ptr<Vy::VymModel>& model,
                       const boost::intrusive_ptr<Vy::VymInstance>& instance,
                       const boost::intrusive_ptr<Vy::VymShape>& shape);

// A new unnamed instance appended at the back of `assembly`, holding a new
// body whose only shape is `shape`.
void AppendShapeInstance(const boost::intrusive_ptr<Vy::VymModel>& model,
                         const boost::intrusive_ptr<Vy::VymAssembly>& assembly,
                         const boost::intrusive_ptr<Vy::VymShape>& shape);

// After an import that changed the model, in this order: the view's document
// is marked modified, the assembly and camera palettes are rebuilt, the view
// is repainted and fitted to the model (animated, margin 0.03). Nothing
// without a view.
void FinishImportInView(Vy::VyvView* view);
