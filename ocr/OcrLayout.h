#pragma once
// Reading order: the recognised boxes into lines, top to bottom, and each line
// left to right, joined into the text the recogniser prints.
#include <string>
#include <vector>

#include "ocr/OcrDetect.h"

// The boxes' indices line by line. A box joins a line when its vertical
// centre lies within half a line height of the centre of the line's box
// nearest to it horizontally (so a slightly tilted line stays one line);
// lines are ordered by their centres, boxes within a line by their left edges.
std::vector<std::vector<size_t>> GroupIntoLines(const std::vector<TextBox>& boxes);

// The texts of the boxes in reading order: the boxes of one line separated
// by one space, lines by "\r\n", no line break after the last; boxes that read
// as nothing are left out, and so are lines left empty.
std::wstring JoinLines(const std::vector<TextBox>& boxes, const std::vector<std::wstring>& texts);
