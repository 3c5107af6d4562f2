#pragma once
// Reading the picture a recognition is asked for: the file's bytes, decoded
// as a BMP, with the failure the recogniser reports for each way it fails.
#include <string>

#include "ocr/OcrImage.h"

// An OcrExitCode: kOcrExitOk and the picture filled, or kOcrExitUnreadable
// (the file cannot be read, or is larger than kMaxImageFileBytes) or
// kOcrExitUndecodable (not a BMP the recogniser reads) with the line for
// standard error in *error.
int ReadPictureFile(const std::wstring& path, ColourImage* picture, std::wstring* error);
