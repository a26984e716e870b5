#pragma once

// An opaque place in a list of the framework (documents' views, selected list
// items): one type for every list, so headers that use it can meet in one
// source.
struct POSITION__;
using POSITION = POSITION__*;
