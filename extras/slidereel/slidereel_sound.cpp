// The background music: copies of sound records, the CD check through MCI command strings and
// the outside sound program.
#include <string.h>

#include <new>

#include "slidereel_internal.h"
#include "uikit.h"

namespace slidereel {
namespace {

// A message box with the cursor shown (the show hides it outside the preview).
int AskWithCursor(SlideShowWindowData* d, UINT text, UINT caption, UINT type) {
  // ShowCursor keeps a count, not a flag: Create lowered it by one, this raises it for the box and
  // the call after the box lowers it again, so the two must stay paired.
  ShowCursor(TRUE);
  const int answer =
      kqMessageBox(d->window, LoadText(text).c_str(), LoadText(caption).c_str(), type, nullptr, 0);
  ShowCursor(FALSE);
  return answer;
}

void SendMci(const char* command) {
  char answer[60] = {};
  mciSendStringA(command, answer, sizeof answer, nullptr);
}

// Checks the disc before a CD is played. 1 play, 0 the show must not start, -1 run without
// music.
int CheckCd(SlideShowWindowData* d) {
  // A screen saver or a preview asks nothing; without a playable disc it runs without music.
  const bool quiet = ScreenSaver(d) || Preview(d);
  for (;;) {
    char answer[60] = {};
    if (mciSendStringA("open cdaudio", answer, sizeof answer, nullptr) != 0) {
      if (quiet) return -1;
      return AskWithCursor(d, 10002, 10001, MB_YESNO | MB_ICONEXCLAMATION) == IDYES ? -1 : 0;
    }
    answer[0] = 0;
    const bool tracks =
        mciSendStringA("status cdaudio number of tracks", answer, sizeof answer, nullptr) == 0 &&
        atoi(answer) > 0;
    // Closed before the result is acted on, so that a retry can open the device again and the
    // sound program finds it free.
    SendMci("close cdaudio");
    if (tracks) return 1;
    if (quiet) return -1;
    switch (AskWithCursor(d, 10004, 10003, MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION)) {
      case IDABORT:
        return 0;
      case IDRETRY:
        // Blocks the window's thread for five seconds, which gives the drive time to read a new
        // disc; the loop then starts over with the open.
        Sleep(5000);
        continue;
      default:
        return 1;
    }
  }
}

// A failed start leaves soundProcess null, as both callers hand it over. SoundEnded then answers
// false, so the show goes on without music.
void StartSound(SlideShowWindowData* d) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessA takes a writable command line, so it gets a copy and RestartSound finds the
  // kept one unchanged.
  std::string line = d->commandLine;
  if (!CreateProcessA(d->soundProgram, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return;
  CloseHandle(process.hThread);
  d->soundProcess = process.hProcess;
}

bool SoundRuns(const SlideShowWindowData* d) {
  DWORD code = 0;
  return d->soundProcess && GetExitCodeProcess(d->soundProcess, &code) && code == STILL_ACTIVE;
}

}  // namespace

std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (size_t i = 0; i < arg.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(arg[i]);
    // The second byte of a double-byte character can have the value of a backslash (in Shift-JIS,
    // for one), so the pair is copied whole and counts as no backslash.
    if (IsDBCSLeadByte(c) && i + 1 < arg.size()) {
      out += arg[i];
      out += arg[++i];
      backslashes = 0;
      continue;
    }
    if (c == '\\') {
      ++backslashes;
    } else {
      // The run of n backslashes is already in out, so adding n + 1 makes 2n + 1 before the quote:
      // \" in the argument becomes \\\" in the result.
      if (c == '"') out.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    out += static_cast<char>(c);
  }
  out.append(backslashes, '\\');
  return out + "\"";
}

// Tracks 2 and 5 with flag bit 0 set give "p.exe" /CD /REPEAT 2 5.
std::string SoundCommandLine(const char* program, const SlideSound& sound) {
  // The program token only loses its quotes (no backslash rules apply to it).
  std::string line = "\"" + std::string(program) + "\"";
  line += sound.type == SLIDESOUND_CDAUDIO ? " /CD " : " /FILE ";
  if (sound.flags & 1) line += "/REPEAT ";
  for (int i = 0; i < sound.count; ++i) {
    if (i) line += ' ';
    if (sound.type == SLIDESOUND_CDAUDIO)
      line += std::to_string(static_cast<const INT*>(sound.items)[i]);
    else
      line += QuoteArgument(static_cast<char* const*>(sound.items)[i]);
  }
  return line;
}

bool SoundEnded(const SlideShowWindowData* d) {
  return !(d->soundFlagsInUse & 1) && d->soundProcess && !SoundRuns(d);
}

void StopSound(SlideShowWindowData* d) {
  if (d->soundProcess) {
    if (SoundRuns(d)) TerminateProcess(d->soundProcess, 0);
    CloseHandle(d->soundProcess);
    d->soundProcess = nullptr;
  }
  if (d->soundTypeInUse == SLIDESOUND_CDAUDIO) {
    // A disc can go on playing after the program that started it has ended, so it is stopped
    // through MCI as well.
    SendMci("open cdaudio");
    SendMci("stop cdaudio");
    SendMci("close cdaudio");
  }
  d->soundTypeInUse = 0;
}

void RestartSound(SlideShowWindowData* d) {
  if (!d->soundTypeInUse || d->commandLine.empty() || SoundRuns(d)) return;
  if (d->soundProcess) CloseHandle(d->soundProcess);
  d->soundProcess = nullptr;
  StartSound(d);
}

LRESULT SetSound(SlideShowWindowData* d, const SlideSound* sound) {
  StopSound(d);
  KillTimer(d->window, kSoundTimer);
  if (!sound || !d->soundProgram) return 0;
  // kqImageSlideSoundCopy overwrites its target without freeing it, so the old items must go
  // first.
  kqImageSlideSoundFree(&d->sound);
  kqImageSlideSoundCopy(sound, &d->sound);
  const SlideSound& s = d->sound;
  if (s.type != SLIDESOUND_CDAUDIO && s.type != SLIDESOUND_FILES) return 1;
  if (s.type == SLIDESOUND_CDAUDIO) {
    const int check = CheckCd(d);
    // -1 (no music) is answered with 1 and the show still runs; a 0 makes kqImageSlideShow give up
    // the show.
    if (check <= 0) return check == 0 ? 0 : 1;
  }
  d->commandLine = SoundCommandLine(d->soundProgram, s);
  DWORD flags = s.flags;
  if (!(flags & 1)) SetTimer(d->window, kSoundTimer, 1000, nullptr);
  // Bit 0 is forced after the command line and the timer were settled from the record's own flags.
  // SoundEnded then stays false, so the music cannot end a screen saver or preview; NextSlide
  // restarts the program instead.
  if (ScreenSaver(d) || Preview(d)) flags |= 3;
  d->soundTypeInUse = s.type;
  d->soundFlagsInUse = flags;
  StartSound(d);
  return 1;
}

LRESULT SetSoundProgram(SlideShowWindowData* d, LPCSTR path) {
  StopSound(d);
  KillTimer(d->window, kSoundTimer);
  delete[] d->soundProgram;
  d->soundProgram = nullptr;
  if (!path) return 0;
  const size_t n = strlen(path) + 1;
  d->soundProgram = new (std::nothrow) char[n];
  if (!d->soundProgram) return 0;
  memcpy(d->soundProgram, path, n);
  return 1;
}

}  // namespace slidereel

using namespace slidereel;

PF_EXTERN_C PF_API int kqImageSlideSoundFree(SlideSound* sound) {
  if (!sound) return 0;
  if (sound->type == SLIDESOUND_FILES && sound->items)
    for (int i = 0; i < sound->count; ++i) kqFree(static_cast<char**>(sound->items)[i]);
  kqFree(sound->items);
  *sound = SlideSound{};
  return 1;
}

PF_EXTERN_C PF_API int kqImageSlideSoundCopy(const SlideSound* from, SlideSound* to) {
  if (!to) return 0;
  *to = SlideSound{};
  if (!from) return 0;
  to->flags = from->flags;
  to->type = from->type;
  // A record without items, or of another type, is copied with its flags and type alone, which
  // counts as success.
  const int count = from->items ? from->count : 0;
  if ((to->type != SLIDESOUND_CDAUDIO && to->type != SLIDESOUND_FILES) || count <= 0) return 1;
  const size_t itemSize = to->type == SLIDESOUND_CDAUDIO ? sizeof(INT) : sizeof(char*);
  // The byte count must fit an int: with 4-byte items, counts up to 0x7FFFFFFF / 4 = 0x1FFFFFFF
  // pass.
  if (static_cast<size_t>(count) > 0x7FFFFFFF / itemSize ||
      !kqAlloc(nullptr, static_cast<int>(count * itemSize), &to->items)) {
    *to = SlideSound{};
    return 0;
  }
  to->count = count;
  if (to->type == SLIDESOUND_CDAUDIO) {
    memcpy(to->items, from->items, count * itemSize);
    return 1;
  }
  auto* dst = static_cast<char**>(to->items);
  auto* src = static_cast<char* const*>(from->items);
  for (int i = 0; i < count; ++i) {
    const size_t n = src[i] ? strlen(src[i]) + 1 : 1;
    if (n > 0x7FFFFFFF || !kqAlloc(nullptr, static_cast<int>(n), &dst[i])) {
      kqImageSlideSoundFree(to);
      to->type = 0;
      return 0;
    }
    if (src[i]) memcpy(dst[i], src[i], n);
  }
  return 1;
}
