// Saving a note: the surface's picture as a baseline JPEG (quality 100, 4:4:4 chroma so thin coloured
// ink stays sharp) at Desktop/NoteSave/YYYY-MM-DD/YYYYMMDD_HHMMSS.jpg.
//
// Folder and name come from one reading of the clock. An existing note is never replaced: a second
// save within the same second is named YYYYMMDD_HHMMSS_2.jpg, then _3 and so on. The file is written
// under a temporary name in the day folder and renamed when complete, so a crash mid-save leaves no
// broken note; the temporary's name carries the writer's process id, so the next save (or start)
// removes what a killed one left, and nothing else. Any thread, one save at a time per picture; the
// picture is only read.
#pragma once

#include <QImage>
#include <string>

#include "util/LocalTime.h"

namespace orvane {

// "<desktop>/NoteSave".
std::string NotesFolder(const std::string& desktop);
// "<desktop>/NoteSave/YYYY-MM-DD".
std::string NoteDayFolder(const std::string& desktop, const LocalDateTime& when);
// "YYYYMMDD_HHMMSS.jpg" for `copy` 1, "YYYYMMDD_HHMMSS_<copy>.jpg" after it.
std::string NoteFileName(const LocalDateTime& when, int copy = 1);

struct NoteSaveResult {
    bool saved = false;
    std::string folder;  // the day folder (named in the failure message)
    std::string path;    // the note written, when saved
};

// Removes the temporaries that killed saves left in the day folders under `desktop`; returns how many.
int RemoveNoteLeftovers(const std::string& desktop);

// Writes `picture` (32-bit, alpha ignored) as a note taken at `when` under `desktop`. Creates the
// missing folders. Fails, leaving no file behind, when a folder cannot be made, the picture cannot
// be encoded or the file cannot be written.
NoteSaveResult SaveNote(const QImage& picture, const std::string& desktop, const LocalDateTime& when);

}  // namespace orvane
