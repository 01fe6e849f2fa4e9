// Plays a sound file for the user to hear through the media player control, hosted invisibly:
// one instance per process, made when a page that previews sounds opens and destroyed with it.
#pragma once

#include <windows.h>

struct IWMPPlayer;

class CMediaPreviewPlayer {
public:
    // The player, made (with its control) on first use; null only when memory runs out.
    static CMediaPreviewPlayer* Instance();
    // Releases the control and the instance.
    static void DestroyInstance();

    // Opens the file without starting it: 1, or 0 for a missing file (the control then holds
    // no file) or one the control does not take.
    int Load(const WCHAR* path);
    void Play();
    void Stop();
    // Whether the control could be made.
    bool HasControl() const { return m_player != nullptr; }

private:
    CMediaPreviewPlayer();
    ~CMediaPreviewPlayer();

    IWMPPlayer* m_player = nullptr;
    bool m_comStarted = false;
};
