// SliceDump: the raw converter of the DICOM import.
//
//   SliceDump "folder/*.*" -makeGroupList=LIST [-allowInvalidHeader]
//   SliceDump "folder/*.*" -makeAcquisitionTimeList=LIST -groupNo=N [-allowInvalidHeader]
//   SliceDump "folder/*.*" -o=FOLDER -group=N -makeTagList=LIST [-medcon=PATH] [-allowInvalidHeader]
//
// The group list has one row per series group: "GroupNumber" (1, 2, ...),
// "PatientID" and "PatientName" (each byte as %XX), "StudyDate",
// "SeriesNumber", "Modality", "AcquisitionTime" (the group's distinct
// acquisition times in their full form HHMMSS.FFFFFF joined by '/', so more
// than one time makes it longer than 16 characters), "NumberOfImages", "Rows", "Columns", "SeriesDescription",
// "SeriesInstanceUID". The acquisition-time list has one row per slice of
// the group: "ImageNumber" (its 1-based place), "AcquisitionTime",
// "InstanceNumber", "SliceLocation". The raw extraction writes every slice
// of the group as FOLDER/sliceNNNNN.raw (16-bit little-endian words, row
// after row; the words of unsigned pixels hold their unsigned values) and
// its row of the tag list (tools/common/DicomSeries.h). Every frame of a
// multi-frame file is a slice of its own.
// Every form also takes -progress=NAME, the program's progress record of the
// run. Exit codes: tools/README.md. Progress and Stop: the program's record.
#include "platform/win32/ReplacingFile.h"
#include "tools/common/ConverterCommon.h"
#include "tools/common/DicomSeries.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

using namespace Converter;

namespace {

int Fail(int code, const std::string& message)
{
    std::cerr << "SliceDump: " << message << std::endl;
    return code;
}

// A DICOM time (HHMMSS.FFFFFF, the later parts optional) in its full
// 13-character form, so that two or more joined times are always longer
// than 16 characters; other texts unchanged.
std::string FullTime(const std::string& time)
{
    const size_t dot = time.find('.');
    const std::string clock = time.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? std::string() : time.substr(dot + 1);
    const auto digits = [](const std::string& text) {
        return text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (clock.empty() || clock.size() > 6 || clock.size() % 2 != 0 || fraction.size() > 6 || !digits(clock) ||
        !digits(fraction))
        return time;
    return clock + std::string(6 - clock.size(), '0') + "." + fraction + std::string(6 - fraction.size(), '0');
}

std::string JoinedTimes(const SliceGroup& group)
{
    std::set<std::string> times;
    for (const DicomSlice* slice : group)
        times.insert(FullTime(slice->acquisitionTime));
    std::string text;
    for (const std::string& time : times)
        text += (text.empty() ? "" : "/") + time;
    return text;
}

const SliceGroup* FindGroup(const std::vector<SliceGroup>& groups, const Arguments& arguments, const char* option)
{
    const std::optional<int> number = ParseInt(arguments.Get(option).value_or(""));
    if (!number || *number < 1 || static_cast<size_t>(*number) > groups.size())
        return nullptr;
    return &groups[static_cast<size_t>(*number) - 1];
}

int WriteGroupList(const std::vector<SliceGroup>& groups, const std::string& list)
{
    std::vector<std::vector<std::string>> rows = {{"GroupNumber", "PatientID", "PatientName", "StudyDate",
                                                   "SeriesNumber", "Modality", "AcquisitionTime", "NumberOfImages",
                                                   "Rows", "Columns", "SeriesDescription", "SeriesInstanceUID"}};
    for (size_t g = 0; g < groups.size(); ++g) {
        const DicomSlice& first = *groups[g].front();
        rows.push_back({std::to_string(g + 1), PercentHex(first.patientId), PercentHex(first.patientName),
                        first.studyDate, first.seriesNumber, first.modality, JoinedTimes(groups[g]),
                        std::to_string(groups[g].size()), first.rows, first.columns, first.seriesDescription,
                        first.seriesInstanceUid});
    }
    return WriteCsv(list, rows) ? kExitOk : Fail(kExitWriteFailed, "cannot write " + list);
}

int WriteAcquisitionTimeList(const SliceGroup& group, const std::string& list)
{
    std::vector<std::vector<std::string>> rows = {{"ImageNumber", "AcquisitionTime", "InstanceNumber", "SliceLocation"}};
    for (size_t i = 0; i < group.size(); ++i)
        rows.push_back({std::to_string(i + 1), group[i]->acquisitionTime, group[i]->instanceNumber,
                        group[i]->sliceLocation});
    return WriteCsv(list, rows) ? kExitOk : Fail(kExitWriteFailed, "cannot write " + list);
}

int WriteRawSlices(const SliceGroup& group, const Arguments& arguments, bool allowInvalidHeader, Progress& progress)
{
    const std::string folder = arguments.Get("o").value_or("");
    const std::string list = arguments.Get("makeTagList").value_or("");
    const std::string medcon = arguments.Get("medcon").value_or("");
    if (folder.empty() || list.empty())
        return Fail(kExitBadArguments, "-o and -makeTagList are needed");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::vector<std::vector<std::string>> rows = {TagListHeader()};
    progress.SetTotal(static_cast<int>(group.size()));
    PixelDecoder decoder(allowInvalidHeader, medcon, folder);
    for (size_t i = 0; i < group.size(); ++i) {
        std::vector<int16_t> pixels;
        bool unsignedWords = false;
        std::string error;
        if (!decoder.Decode(*group[i], pixels, unsignedWords, error))
            return Fail(kExitCannotDecode, error);
        char name[32];
        std::snprintf(name, sizeof name, "slice%05zu.raw", i + 1);
        const std::string rawFile = (std::filesystem::path(folder) / name).string();
        ReplacingFile out(rawFile);
        if (!out.Write(pixels.data(), pixels.size() * 2) || !out.Commit())
            return Fail(kExitWriteFailed, "cannot write " + rawFile);
        rows.push_back(TagListRow(*group[i], static_cast<int>(i + 1), rawFile, unsignedWords));
        if (!progress.Advance())
            return Fail(kExitCancelled, "stopped");
    }
    return WriteCsv(list, rows) ? kExitOk : Fail(kExitWriteFailed, "cannot write " + list);
}

int Run(int argc, char** argv)
{
    Arguments arguments;
    std::string error;
    if (!arguments.Parse(argc, argv,
                         {"makeGroupList", "makeAcquisitionTimeList", "groupNo", "o", "group", "medcon", "makeTagList",
                          "allowInvalidHeader", "progress"},
                         error))
        return Fail(kExitBadArguments, error);
    const bool allowInvalidHeader = arguments.Has("allowInvalidHeader");
    Progress progress(arguments.Get("progress").value_or(""));
    if (progress.IsCancelled())
        return Fail(kExitCancelled, "stopped");

    std::vector<DicomSlice> slices;
    if (!ReadDicomHeaders(ExpandFilePattern(arguments.pattern), allowInvalidHeader, progress, slices))
        return Fail(kExitCancelled, "stopped");
    const std::vector<SliceGroup> groups = GroupSeries(slices);

    if (const auto list = arguments.Get("makeGroupList"))
        return WriteGroupList(groups, *list);
    if (groups.empty())
        return Fail(kExitNoDicomFiles, "no DICOM image in " + arguments.pattern);
    if (const auto list = arguments.Get("makeAcquisitionTimeList")) {
        const SliceGroup* group = FindGroup(groups, arguments, "groupNo");
        return group ? WriteAcquisitionTimeList(*group, *list) : Fail(kExitNoSuchGroup, "no such group");
    }
    const SliceGroup* group = FindGroup(groups, arguments, "group");
    if (!group)
        return Fail(kExitNoSuchGroup, "no such group");
    return WriteRawSlices(*group, arguments, allowInvalidHeader, progress);
}

} // namespace

int main(int argc, char** argv)
{
    return RunReportingAllocationFailure("SliceDump", &Run, argc, argv);
}
