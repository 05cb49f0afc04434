#ifndef GAME_PAUSE_H
#define GAME_PAUSE_H

/// The wait between the second pick of a turn and its comparison. The event loop
/// keeps running meanwhile, so the player sees and hears the card and can click on.
class Pause
{
public:
    /// Waits the pause length in a nested event loop. Returns at once, true, when a
    /// pause is already running; false when the pause was cut short.
    static bool Run();

    /// Ends the running pause early (its Run returns false); nothing when none runs.
    static void CutShort();

    static bool IsRunning();

    /// Milliseconds a pause lasts; one second unless a test shortens it.
    static void SetLength(int milliseconds);
    static int GetLength();
};

#endif
