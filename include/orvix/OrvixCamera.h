// Orvix camera library: the camera interface, discovery, and cameras made from an identifier.
// Interface only: the devices behind it (simulated, GigE Vision and USB3 Vision through Aravis)
// are the library's own. Link Orvix::Camera.
//
// Its parts, each of which stands alone:
//   OrvixIdentifiers.h     ZetGuid, its text form and hash
//   OrvixCameraErrors.h    FeatureMissing, DeviceLost, GrabTimeout, DeviceBusy
//   OrvixCameraBase.h      CameraBase, DeviceInfo, GevInterface
//   OrvixFeatureInfo.h     FeatureKind, FeatureAccess, FeatureVisibility, FeatureEntry, FeatureInfo
//   OrvixSettingsReport.h  SettingsIssue, SettingsReport
//   OrvixFrames.h          StreamStatistics, Frame, LiveView
//   OrvixDiscovery.h       Transport, CameraState, CameraInfo, EnumerateCameras,
//                          ForceCameraAddress, CameraWatch, WatchCameras, CreateCamera,
//                          SetSimulatedCameraCount, ShowTransportMessages
//   OrvixCameraClasses.h   AccessMode, Camera, GigECamera
//   OrvixActions.h         ActionCommand, ActionReport, SendActionCommand
//   OrvixGroups.h          GroupMember, CameraGroup
//   OrvixRecording.h       RecordingFormat, RecordingOptions, Recorder, StartRecording,
//                          Recording, OpenRecording
#pragma once

#include "OrvixActions.h"
#include "OrvixCameraBase.h"
#include "OrvixCameraClasses.h"
#include "OrvixCameraErrors.h"
#include "OrvixDiscovery.h"
#include "OrvixExport.h"
#include "OrvixFeatureInfo.h"
#include "OrvixFrames.h"
#include "OrvixGroups.h"
#include "OrvixIdentifiers.h"
#include "OrvixRecording.h"
#include "OrvixSettingsReport.h"
