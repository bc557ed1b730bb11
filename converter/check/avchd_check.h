#pragma once

// The AVCHD tree check: the files the console opens in a disc's BDMV tree or a USB stick's
// AVCHD folder, and whether the navigation files agree with the clips.

#include <string>

#include "converter/check/breach.h"
#include "converter/check/output_follow.h"
#include "converter/check/ts_check.h"

namespace korvane {

// True when path is the root of a tree: it holds BDMV/ (a disc tree) or AVCHD/BDMV/ (a USB
// tree), or is the AVCHD folder itself.
bool IsAvchdTree(const std::string& path);

// Checks the tree at path (as IsAvchdTree takes it), adding each breach to report. followed,
// when given, is a clip's check taken while the muxer wrote it: it stands for the check of
// the clip that is still that very file, unchanged.
void CheckAvchdTree(const std::string& path, CheckReport& report,
                    const FollowedCheck* followed = nullptr);

// How the clips of a tree are checked (usb: of a USB stick's tree).
TsCheckOptions ClipCheckOptions(bool usb);

}  // namespace korvane
