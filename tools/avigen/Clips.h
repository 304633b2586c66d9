#pragma once
#include "platform/avi/AviWriter.h"

// The two animations of the status windows, ready to write.
platform::AviWriteSpec fileCopyClip();
platform::AviWriteSpec dataSyncClip();
