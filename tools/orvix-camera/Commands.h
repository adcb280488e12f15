// The subcommands, one group a file; main.cpp's table names them.
#pragma once

#include "Command.h"

namespace OrvixTool {

// DiscoveryCommands.cpp
int RunList(const Arguments& arguments);
int RunInfo(const Arguments& arguments);
int RunWatch(const Arguments& arguments);
int RunForceIp(const Arguments& arguments);

// FeatureCommands.cpp
int RunGet(const Arguments& arguments);
int RunSet(const Arguments& arguments);
int RunFeatures(const Arguments& arguments);
int RunXml(const Arguments& arguments);
int RunSave(const Arguments& arguments);
int RunLoad(const Arguments& arguments);

// GrabCommand.cpp
int RunGrab(const Arguments& arguments);

// RecordCommand.cpp
int RunRecord(const Arguments& arguments);

// DoctorCommand.cpp
int RunDoctor(const Arguments& arguments);

}  // namespace OrvixTool
