/*
 * Defines the shared empty string constant through the default constructor.
 */
#include "platform/opennurbs/ON_wString.h"

const ON_wString ON_wString::EmptyString;
