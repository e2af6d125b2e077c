#pragma once
// The clean-up choices that travel through settings, the session and every clean-up client.

#include "Cleanup/AppToneCategory.h"
#include "Cleanup/CleanerStyle.h"
#include "Cleanup/CleanupEngine.h"
#include "Cleanup/CleanupLevel.h"
#include "Cleanup/LanguageMode.h"
