// The information record's five text fields and the texts they must read, for the native identity
// test and for the Windows test program that reads the record through the DLL's export.
#pragma once

#include "plugin/Vars_DLL_Tavinel.h"

namespace identity_cases {

// The record's five text fields, in field order, with the text each must read.
struct Field {
  const char* name;
  char16_t* plugin::TDLLInfos::*member;
  const char* text;  // nullptr: the credit line, whose wording is the library's own
};
inline const Field kFields[] = {
    {"PluginName", &plugin::TDLLInfos::PluginName, "Plugin Telescope"},
    {"Author", &plugin::TDLLInfos::Author, nullptr},
    {"Description", &plugin::TDLLInfos::Description, "Contrôle les codeurs de position TAVINEL"},
    {"Version", &plugin::TDLLInfos::Version, "1.10.26"},
    {"Date", &plugin::TDLLInfos::Date, "10 Sept 2010"},
};

}  // namespace identity_cases
