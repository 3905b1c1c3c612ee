// Fixed control IDs of the main window and the progress window. The UI test driver finds the
// controls of a running zanvo.exe by these numbers (GetDlgItem on the window that holds them), so
// they never change meaning; new controls take new numbers.
#pragma once

// The progress window's own, kept beside it so that it needs nothing of ui/.
#include "progress/ProgressIds.h"

namespace zanvo::ids {

// Class name of the main window and of the progress window (our own window class).
constexpr const wchar_t* kWindowClass = L"ZanvoWindow";

// Main window.
constexpr int kPresetTabs = 101;
constexpr int kPresetTree = 102;
constexpr int kApplyButton = 103;
constexpr int kPanesSplitter = 104;
constexpr int kInfoTabs = 105;
constexpr int kAuthorName = 106;
constexpr int kAuthorCaption = 107;
constexpr int kDescriptionBox = 108;
constexpr int kInfoSplitter = 109;
constexpr int kPreviewText = 110;
constexpr int kPreviewPicture = 111;
constexpr int kEulaText = 112;
constexpr int kOptionsBox = 113;
// Panels that tests look at for their size or visibility.
constexpr int kDetailsPanel = 120;
constexpr int kAuthorRow = 121;
constexpr int kPreviewArea = 122;

// Options tab (filled in by the options controls).
constexpr int kLanguageGroup = 130;
constexpr int kLanguageList = 131;
constexpr int kLanguageNameBox = 132;
constexpr int kLanguageLcidBox = 133;
constexpr int kLanguageAuthorBox = 134;
constexpr int kLanguageModifiedBox = 135;
constexpr int kGuiGroup = 136;
constexpr int kStayOnTopBox = 137;
constexpr int kSavePositionBox = 138;
constexpr int kKeepProgressBox = 139;
constexpr int kCloseAfterApplyBox = 140;
constexpr int kFollowGroup = 141;
constexpr int kFollowBox = 142;
constexpr int kLightPresetList = 143;
constexpr int kDarkPresetList = 144;
constexpr int kStartWithWindowsBox = 145;

// The follower (zanvo /follow): its hidden window, whose title is the icon's tooltip, and the
// commands of its menu (WM_COMMAND to that window runs them).
constexpr const wchar_t* kFollowerClass = L"ZanvoFollower";
constexpr int kFollowApplyLight = 201;
constexpr int kFollowApplyDark = 202;
constexpr int kFollowOpenZanvo = 203;
constexpr int kFollowPause = 204;
constexpr int kFollowExit = 205;

// The window of what applying a preset would change (a top-level window owned by the main window).
constexpr int kChangesText = 301;

} // namespace zanvo::ids
