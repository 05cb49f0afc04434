#ifndef TOOLS_MAKER_MAKER_FRAME_H
#define TOOLS_MAKER_MAKER_FRAME_H

#include "authoring/package_maker.h"
#include "tools/maker/maker_memory.h"

#include <wx/frame.h>
#include <wx/longlong.h>
#include <wx/timer.h>

#include <functional>
#include <map>
#include <memory>
#include <sys/types.h>
#include <string>
#include <thread>
#include <vector>

class wxBoxSizer;
class wxButton;
class wxChoice;
class wxGauge;
class wxListBox;
class wxScrolledWindow;
class wxStaticText;
class wxTextCtrl;
class SharedOpening;
class WaveformPanel;

/// The maker's window: a folder of sounds and pictures made into a package as the
/// command's make does, its cards shown as the game shows them and played with a click,
/// what was left out in plain words, and the buttons that play the game, put it in the
/// desktop's menu and take it out again. For the card shown the family chooses its part,
/// its picture (a photo of the folder, its video's, or letters), its name, and whether it
/// is left out; only that card is made again, the others stay as they are and playable.
class MakerFrame : public wxFrame
{
public:
    MakerFrame();
    ~MakerFrame() override;

    /// Makes a package of the folder, titled after it.
    void OpenFolder(const wxString& folder);
    /// Shows the shared game in `file` (FILE.tavrino), ready to play or add to the menu.
    void OpenShared(const wxString& file);
    /// Where Share... saves, asked with the default name; empty when the family cancels.
    /// The file dialog unless a test sets another.
    void SetShareFileChooser(std::function<wxString(const wxString& defaultName)> choose)
    {
        m_chooseShareFile = std::move(choose);
    }

    // What the window shows and does, for its tests.
    bool IsMaking() const { return m_making; }
    const MakeResult& Made() const { return m_made; }
    std::vector<wxButton*> CardButtons() const { return m_cardButtons; }
    wxTextCtrl* TitleField() const { return m_title; }
    wxChoice* BoardChoice() const { return m_board; }
    WaveformPanel* Waveform() const { return m_waveform; }
    wxListBox* LeftOutList() const { return m_leftOut; }
    wxStaticText* Status() const { return m_status; }
    /// The folder the package is kept in.
    const std::string& PackageFolder() const { return m_target; }
    /// Where the folder dialog opens: the folder opened last, or the home folder.
    wxString FolderToOpenFrom() const;
    /// Fits the window within `area` of the screen, moved into it if need be.
    void FitTo(const wxRect& area);
    /// The game started by Play, 0 before.
    long GameProcess() const { return m_game; }
    /// Plays the card of `index` and shows its sound's outline.
    void PressCard(size_t index);
    /// The cards shown, as made.
    const std::vector<MadeCard>& Cards() const { return m_cardsMade; }
    /// The folder's photos to choose from for the card shown, once "Picture..." shows them.
    std::vector<wxButton*> PhotoButtons() const { return m_photoButtons; }
    wxTextCtrl* CardNameField() const { return m_cardName; }
    /// A file dropped on the card of `index`: its picture, when it is a photo of the folder.
    void DropOnCard(size_t index, const wxString& file);
    /// Ends the program as `signal` would, once a make under way has stopped and removed
    /// its staging folder. On the window's thread.
    void EndBySignal(int signal);

private:
    class Listener;
    enum class Then { Nothing, Play, AddToMenu, Share };

    void StartMake();
    /// Keeps what the family chose so far for this media folder.
    void Remember();
    void ShowProgress(size_t done, size_t total, const std::string& file);
    void AddCard(const MadeCard& card);
    void SetCardPicture(wxButton* button, const MadeCard& card);
    void OnMade(MakeResult made);
    void ClearCards();
    void ShowCard(size_t index);
    void StartOutline();
    void OnOutline(const std::string& path, std::vector<float> outline, double seconds);
    void ShowOutline();
    void Act(Then what);
    void PlayGame();
    void AddToMenu();
    void Share();
    void RemoveFromMenu();
    /// The title in the field, or the folder's name when it is empty.
    std::string Title() const;
    std::string MenuName() const;
    /// The package this window put in the menu, if it is still the one there.
    bool StillOurs() const;
    /// Keeps what the window put in the menu, for the windows that open this folder later.
    void RememberAdded();
    /// Parts kept that start past their recording's end, dropped; true when there were any.
    bool DropPartsPastTheEnd();
    /// The choice for the card shown, changed by `change`, kept and made.
    void ChangeShown(const std::function<void(CardChoice&)>& change);
    void ShowPhotos();
    void OnThumbnail(const std::string& file, const PictureBytes& picture);
    void SetPhotoBitmap(wxButton* button, const PictureBytes& picture);
    void ShowCardChoices();
    void OnClose(wxCloseEvent& event);
    void RemoveWorkFolder();
    [[noreturn]] static void ExitBySignal(int signal);

    wxString m_media;
    std::unique_ptr<SharedOpening> m_shared;  ///< the shared game shown, in place of a folder
    std::function<wxString(const wxString&)> m_chooseShareFile;
    std::string m_target;
    wxString m_titleBefore;  ///< the title as it was before the last change
    std::string m_dropped;  ///< said with the next make's summary: the kept parts dropped
    std::string m_workFolder;  ///< this window's own, beside the kept packages; its makes go in it
    MakeOptions m_options;
    MakerMemory m_memory;
    MakeResult m_made;
    bool m_making = false;
    bool m_again = false;    ///< asked for a new make while one ran
    bool m_changed = false;  ///< the title changed since the last make
    bool m_closing = false;
    int m_signal = 0;  ///< the signal that ends the program once the make has stopped
    Then m_then = Then::Nothing;
    std::thread m_worker;
    std::shared_ptr<Listener> m_listener;
    size_t m_shown = size_t(-1);
    std::string m_shownSound;  // the card shown, by its recording, kept across a make
    std::string m_outlinePath;  // the recording m_outline was drawn from
    std::string m_outlineWanted;  // the recording of the card shown
    std::string m_outlineStamp, m_outlineStampWanted;  // those recordings as they were read
    std::thread m_outliner;  // decodes an outline
    std::shared_ptr<Listener> m_outlinePost;  // hands it to the window while it is there
    std::vector<float> m_outline;
    std::thread m_thumbnailer;  // decodes the folder's photos small, to choose from
    std::shared_ptr<Listener> m_thumbnailPost;
    std::map<std::string, PictureBytes> m_thumbnails;  // by file, as decoded
    std::vector<std::string> m_photoFiles;  // the photos the buttons show
    bool m_photosLayoutDue = false;
    // What this window put in the menu, by name, and its folder as it was put there: only
    // that is ever taken out, whatever the title is now.
    std::string m_added, m_addedTitle;
    dev_t m_addedDevice = 0;
    ino_t m_addedInode = 0;
    double m_outlineSeconds = 0;
    long m_game = 0;
    wxTimer m_starting;

    wxStaticText* m_folder = nullptr;
    wxTextCtrl* m_title = nullptr;
    wxChoice* m_board = nullptr;
    wxChoice* m_cardSize = nullptr;
    wxGauge* m_gauge = nullptr;
    wxStaticText* m_status = nullptr;
    wxScrolledWindow* m_cards = nullptr;
    std::vector<wxButton*> m_cardButtons;
    std::vector<MadeCard> m_cardsMade;
    size_t m_cardsToCome = 0;  ///< how many cards the make under way may show
    wxLongLong m_progressShown = 0;  ///< when the make's progress was last shown
    WaveformPanel* m_waveform = nullptr;
    wxStaticText* m_part = nullptr;
    wxListBox* m_leftOut = nullptr;
    wxBoxSizer* m_leftOutPlace = nullptr;
    wxButton* m_play = nullptr;
    wxButton* m_addToMenu = nullptr;
    wxButton* m_removeFromMenu = nullptr;
    wxButton* m_share = nullptr;
    wxButton* m_choosePicture = nullptr;
    wxButton* m_leaveOut = nullptr;
    wxButton* m_bringBack = nullptr;
    wxButton* m_videoPicture = nullptr;  ///< "Its video's picture", for a card that may have one
    wxTextCtrl* m_cardName = nullptr;
    wxWindow* m_photosPanel = nullptr;  ///< the photos and the other pictures a card may have
    wxScrolledWindow* m_photos = nullptr;
    std::vector<wxButton*> m_photoButtons;
};

#endif
