#pragma once
// The clean-up choices that travel through settings, the session and every clean-up client.

#include "Cleanup/AppToneCategory.h"
#include "Cleanup/CleanerStyle.h"
#include "Settings/CleanupEngine.h"
#include "Settings/CleanupLevel.h"
#include "Settings/LanguageMode.h"
