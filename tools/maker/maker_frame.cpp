#include "tools/maker/maker_frame.h"

#include "assets/asset_store.h"
#include "assets/audio_output.h"
#include "package/package_install.h"
#include "package/shared_game_writer.h"
#include "game/deal.h"
#include "media/decoded_picture.h"
#include "media/media_folder.h"
#include "tools/maker/shared_opening.h"
#include "tools/maker/waveform_panel.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/time.h>
#include <wx/utils.h>
#include <wx/wrapsizer.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const int kCellSizes[] = {80, 100, 120, 160, 200};
const int kDefaultCellChoice = 2;
// What the window's card pictures may take in all, in pixels, and the least side of one.
const long kShownCardPixels = 2 << 20;
const int kSmallestShownCard = 48;
// Cards shown while a make runs: its own memory then is at its largest.
const size_t kCardsShownWhileMaking = 100;
const char kStarting[] = "The game is starting.";
// How long that stays said: the game's window is up by then, or it says why not.
const int kStartingShown = 4000;
const char kChooseACard[] = "Choose a card to hear it and see its part of the recording.";
// The folder's photos offered for a card: small, and no more than a window can show.
const int kPhotoSide = 80;
const size_t kMostPhotos = 1000;

std::string BaseName(const std::string& file)
{
    return file.substr(file.rfind('/') + 1);
}

// The name a screen reader says for a control that shows no text of its own.
void Name(wxWindow* window, const wxString& name)
{
    if (GtkWidget* widget = window->GetHandle())
        atk_object_set_name(gtk_widget_get_accessible(widget), name.utf8_str());
}

// A folder or files dropped on the window: the folder, a shared game, or the files' folder.
class FolderDrop : public wxFileDropTarget
{
public:
    explicit FolderDrop(MakerFrame* frame) : m_frame(frame) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override
    {
        if (names.empty())
            return false;
        if (!wxDirExists(names[0]) && SharedOpening::IsSharedName(std::string(names[0].fn_str())))
        {
            m_frame->OpenShared(names[0]);
            return true;
        }
        m_frame->OpenFolder(wxDirExists(names[0]) ? names[0] : wxFileName(names[0]).GetPath());
        return true;
    }

private:
    MakerFrame* m_frame;
};

// A photo dropped on a card: that card's picture.
class CardDrop : public wxFileDropTarget
{
public:
    CardDrop(MakerFrame* frame, size_t index) : m_frame(frame), m_index(index) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override
    {
        if (names.empty())
            return false;
        m_frame->DropOnCard(m_index, names[0]);
        return true;
    }

private:
    MakerFrame* m_frame;
    size_t m_index;
};
}

// Hears the make on its thread and hands what it hears to the window's. Once the window
// is closing the make is stopped; once it is gone nothing is handed on, nor drawn.
class MakerFrame::Listener : public MakeListener
{
public:
    explicit Listener(MakerFrame* frame) : m_frame(frame) {}

    void Post(std::function<void(MakerFrame*)> call)
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (MakerFrame* frame = m_frame)
            frame->CallAfter([frame, call = std::move(call)] { call(frame); });
    }
    void Stop() { m_stopped = true; }
    void Detach()
    {
        Stop();
        const std::lock_guard<std::mutex> lock(m_lock);
        m_frame = nullptr;
    }

    void OnProgress(size_t done, size_t total, const std::string& file) override
    {
        Post([done, total, file](MakerFrame* frame) { frame->ShowProgress(done, total, file); });
    }
    void OnCard(const MadeCard& card) override
    {
        // The first cards show the make at work; the rest wait for it to end, in no queue.
        if (m_cards++ < kCardsShownWhileMaking)
            Post([card](MakerFrame* frame) { frame->AddCard(card); });
    }
    // Text is drawn on the window's thread; the make waits for it.
    void Draw(const std::function<void()>& draw) override
    {
        auto drawn = std::make_shared<std::promise<void>>();
        std::future<void> done = drawn->get_future();
        Post([&draw, drawn](MakerFrame*) {
            draw();
            drawn->set_value();
        });
        while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            if (!m_frame)
                return;  // the window went, and its queued calls with it: the make is stopped
        }
    }
    bool Stopped() override { return m_stopped; }

private:
    std::mutex m_lock;
    MakerFrame* m_frame;
    std::atomic<bool> m_stopped{false};
    std::atomic<size_t> m_cards{0};  ///< cards handed on
};

MakerFrame::MakerFrame() : wxFrame(nullptr, wxID_ANY, "Tavrino Maker", wxDefaultPosition, wxSize(900, 820))
{
    wxPanel* panel = new wxPanel(this);
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);

    wxBoxSizer* top = new wxBoxSizer(wxHORIZONTAL);
    wxButton* open = new wxButton(panel, wxID_ANY, "Open folder...");
    m_folder = new wxStaticText(panel, wxID_ANY, "Open a folder of sounds and pictures, or drop it here.");
    top->Add(open, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    top->Add(m_folder, 1, wxALIGN_CENTER_VERTICAL);
    column->Add(top, 0, wxEXPAND | wxALL, 8);

    wxBoxSizer* settings = new wxBoxSizer(wxHORIZONTAL);
    settings->Add(new wxStaticText(panel, wxID_ANY, "Title:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_title = new wxTextCtrl(panel, wxID_ANY);
    Name(m_title, "Title");
    settings->Add(m_title, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    settings->Add(new wxStaticText(panel, wxID_ANY, "Board:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_board = new wxChoice(panel, wxID_ANY);
    m_board->Append("As it fits the cards");
    for (int columns = 2; columns <= 12; ++columns)
        m_board->Append(wxString::Format("%d cards wide", columns));
    m_board->SetSelection(0);
    Name(m_board, "Board");
    settings->Add(m_board, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    settings->Add(new wxStaticText(panel, wxID_ANY, "Card size:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_cardSize = new wxChoice(panel, wxID_ANY);
    for (const int size : kCellSizes)
        m_cardSize->Append(wxString::Format("%d pixels", size));
    m_cardSize->SetSelection(kDefaultCellChoice);
    Name(m_cardSize, "Card size");
    settings->Add(m_cardSize, 0, wxALIGN_CENTER_VERTICAL);
    column->Add(settings, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    m_gauge = new wxGauge(panel, wxID_ANY, 1);
    Name(m_gauge, "Progress");
    m_status = new wxStaticText(panel, wxID_ANY, "");
    column->Add(m_gauge, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    column->Add(m_status, 0, wxEXPAND | wxALL, 8);

    m_cards = new wxScrolledWindow(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, 300), wxVSCROLL | wxTAB_TRAVERSAL);
    // It gives way, to a row at least, where the window is small or the photos are shown.
    m_cards->SetMinSize(wxSize(-1, 140));
    m_cards->SetSizer(new wxWrapSizer(wxHORIZONTAL));
    m_cards->SetScrollRate(0, 20);
    Name(m_cards, "Cards");
    column->Add(m_cards, 3, wxEXPAND | wxLEFT | wxRIGHT, 8);

    m_part = new wxStaticText(panel, wxID_ANY, kChooseACard);
    column->Add(m_part, 0, wxEXPAND | wxALL, 8);
    m_waveform = new WaveformPanel(panel, wxID_ANY);
    Name(m_waveform, "Part of the recording");
    column->Add(m_waveform, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    // The card shown: its picture, its name, and whether it is in the game.
    wxBoxSizer* shown = new wxBoxSizer(wxHORIZONTAL);
    m_choosePicture = new wxButton(panel, wxID_ANY, "Picture...");
    m_leaveOut = new wxButton(panel, wxID_ANY, "Leave out");
    shown->Add(m_choosePicture, 0, wxRIGHT, 8);
    shown->Add(m_leaveOut, 0, wxRIGHT, 12);
    shown->Add(new wxStaticText(panel, wxID_ANY, "Card name:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_cardName = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    Name(m_cardName, "Card name");
    shown->Add(m_cardName, 1, wxALIGN_CENTER_VERTICAL);
    column->Add(shown, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);

    // The pictures a card may have, shown by "Picture...": the folder's photos, its
    // video's, letters.
    m_photosPanel = new wxPanel(panel);
    wxBoxSizer* photosColumn = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* kinds = new wxBoxSizer(wxHORIZONTAL);
    kinds->Add(new wxStaticText(m_photosPanel, wxID_ANY, "Click a photo to put it on the card, or:"), 0,
               wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    const std::pair<const char*, CardChoice::Picture> others[] = {{"As found", CardChoice::Picture::Found},
                                                                  {"Its video's picture", CardChoice::Picture::Video},
                                                                  {"Letters", CardChoice::Picture::Letters}};
    for (const auto& [label, picture] : others)
    {
        wxButton* button = new wxButton(m_photosPanel, wxID_ANY, label);
        if (picture == CardChoice::Picture::Video)
            m_videoPicture = button;
        button->Bind(wxEVT_BUTTON, [this, picture = picture](wxCommandEvent&) {
            m_photosPanel->Hide();
            m_photosPanel->GetParent()->Layout();
            ChangeShown([picture](CardChoice& card) {
                card.picture = picture;
                card.photo.clear();
            });
        });
        kinds->Add(button, 0, wxRIGHT, 8);
    }
    wxButton* close = new wxButton(m_photosPanel, wxID_ANY, "Close pictures");
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_photosPanel->Hide();
        m_photosPanel->GetParent()->Layout();
    });
    kinds->Add(close, 0);
    photosColumn->Add(kinds, 0, wxBOTTOM, 4);
    m_photos = new wxScrolledWindow(m_photosPanel, wxID_ANY, wxDefaultPosition, wxSize(-1, kPhotoSide + 56),
                                    wxHSCROLL | wxTAB_TRAVERSAL);
    m_photos->SetSizer(new wxBoxSizer(wxHORIZONTAL));
    m_photos->SetScrollRate(20, 0);
    Name(m_photos, "Photos in the folder");
    photosColumn->Add(m_photos, 0, wxEXPAND);
    m_photosPanel->SetSizer(photosColumn);
    m_photosPanel->Hide();
    column->Add(m_photosPanel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);

    wxBoxSizer* leftOutRow = new wxBoxSizer(wxHORIZONTAL);
    leftOutRow->Add(new wxStaticText(panel, wxID_ANY, "Left out:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    m_bringBack = new wxButton(panel, wxID_ANY, "Bring back");
    leftOutRow->Add(m_bringBack, 0);
    column->Add(leftOutRow, 0, wxLEFT | wxTOP, 8);
    // The list comes with the first make: a window that opens at once matters more.
    m_leftOutPlace = new wxBoxSizer(wxVERTICAL);
    m_leftOutPlace->AddSpacer(80);
    column->Add(m_leftOutPlace, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_play = new wxButton(panel, wxID_ANY, "Play");
    m_addToMenu = new wxButton(panel, wxID_ANY, "Add to menu");
    m_removeFromMenu = new wxButton(panel, wxID_ANY, "Remove from menu");
    m_share = new wxButton(panel, wxID_ANY, "Share...");
    for (wxButton* button : {m_play, m_addToMenu, m_removeFromMenu, m_share})
    {
        button->Disable();
        buttons->Add(button, 0, wxRIGHT, 8);
    }
    column->Add(buttons, 0, wxALL, 8);
    panel->SetSizer(column);

    open->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        wxDirDialog dialog(this, "Choose a folder of sounds and pictures", FolderToOpenFrom(), wxDD_DIR_MUST_EXIST);
        if (dialog.ShowModal() == wxID_OK)
            OpenFolder(dialog.GetPath());
    });
    m_title->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        // Cut, not refused: the toolkit's own limit would empty the field of a long text. What
        // was there stays; of what came in, as much as fits.
        const wxString now = m_title->GetValue();
        if (now.length() > kMaxTitleCharacters)
        {
            const wxString& before = m_titleBefore;
            size_t head = 0, tail = 0;
            while (head < before.length() && head < now.length() && before[head] == now[head])
                ++head;
            while (tail < before.length() - head && tail < now.length() - head &&
                   before[before.length() - 1 - tail] == now[now.length() - 1 - tail])
                ++tail;
            head = std::min(head, kMaxTitleCharacters);
            tail = std::min(tail, kMaxTitleCharacters - head);
            const size_t room = kMaxTitleCharacters - head - tail;
            m_title->ChangeValue(now.Left(head) + now.Mid(head, room) + now.Right(tail));
            m_title->SetInsertionPoint(long(head + room));
        }
        m_titleBefore = m_title->GetValue();
        m_changed = true;
        Remember();
    });
    for (wxChoice* choice : {m_board, m_cardSize})
        choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            Remember();
            StartMake();
        });
    m_waveform->OnChosen([this](double start, double length) {
        ChangeShown([start, length](CardChoice& card) {
            card.start = start;
            card.length = length;
        });
    });
    m_choosePicture->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowPhotos(); });
    m_leaveOut->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        ChangeShown([](CardChoice& card) { card.leftOut = true; });
    });
    const auto named = [this] {
        if (m_shown >= m_cardsMade.size())
            return;
        const MadeCard& card = m_cardsMade[m_shown];
        // Marks that turn text around are kept out, as in a title: what is kept is read back.
        wxString typed;
        for (const wxUniChar c : m_cardName->GetValue())
            if (!(c.GetValue() >= 0x200e && c.GetValue() <= 0x200f) && !(c.GetValue() >= 0x202a && c.GetValue() <= 0x202e) &&
                !(c.GetValue() >= 0x2066 && c.GetValue() <= 0x2069) && c.GetValue() != 0x061c)
                typed += c;
        const std::string name(typed.Strip(wxString::both).utf8_str());
        if (name == card.title || (name.empty() && m_options.chosen[card.soundFile].name.empty()))
            return;
        ChangeShown([name](CardChoice& chosen) { chosen.name = name; });
    };
    m_cardName->Bind(wxEVT_TEXT_ENTER, [named](wxCommandEvent&) { named(); });
    m_cardName->Bind(wxEVT_KILL_FOCUS, [named](wxFocusEvent& event) {
        named();
        event.Skip();
    });
    m_bringBack->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The recording chosen in the list, or the one left out when there is one.
        std::vector<std::string> out;
        for (const auto& [file, card] : m_options.chosen)
            if (card.leftOut)
                out.push_back(file);
        const int selected = m_leftOut ? m_leftOut->GetSelection() : wxNOT_FOUND;
        std::string file;
        if (selected != wxNOT_FOUND && size_t(selected) < m_made.leftOut.size() &&
            m_options.chosen.count(m_made.leftOut[size_t(selected)].first) &&
            m_options.chosen[m_made.leftOut[size_t(selected)].first].leftOut)
            file = m_made.leftOut[size_t(selected)].first;
        else if (out.size() == 1)
            file = out[0];
        if (file.empty())
        {
            m_status->SetLabel(out.empty() ? "No recording was left out by you." : "Choose the recording to bring back in the Left out list.");
            return;
        }
        m_options.chosen[file].leftOut = false;
        Remember();
        StartMake();
    });
    m_play->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Act(Then::Play); });
    m_addToMenu->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Act(Then::AddToMenu); });
    m_removeFromMenu->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveFromMenu(); });
    m_share->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Act(Then::Share); });
    m_chooseShareFile = [this](const wxString& name) {
        wxFileDialog dialog(this, "Share the game as one file", wxEmptyString, name, "Tavrino games (*.tavrino)|*.tavrino",
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
    };
    Bind(wxEVT_CLOSE_WINDOW, &MakerFrame::OnClose, this);
    SetDropTarget(new FolderDrop(this));
    m_outlinePost = std::make_shared<Listener>(this);
    m_thumbnailPost = std::make_shared<Listener>(this);
    ShowCardChoices();
    // Said while the game starts, not long after.
    m_starting.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (m_status->GetLabel() == kStarting)
            m_status->SetLabel(wxString::FromUTF8(m_made.summary));
    });
    const wxDisplay display(this);
    FitTo(display.GetClientArea());
}

wxString MakerFrame::FolderToOpenFrom() const
{
    // An empty start is the toolkit's "Recent", empty for most.
    return m_media.empty() ? wxGetHomeDir() : m_media;
}

void MakerFrame::FitTo(const wxRect& area)
{
    // Within the screen less its panels, never below its edge.
    const wxSize size(std::min(GetSize().x, area.width), std::min(GetSize().y, area.height));
    const wxPoint at = GetPosition();
    SetSize(std::clamp(at.x, area.x, area.GetRight() + 1 - size.x), std::clamp(at.y, area.y, area.GetBottom() + 1 - size.y),
            size.x, size.y);
}

MakerFrame::~MakerFrame()
{
    if (m_listener)
        m_listener->Detach();
    m_outlinePost->Detach();
    m_thumbnailPost->Detach();
    DeletePendingEvents();
    if (m_worker.joinable())
        m_worker.join();
    if (m_outliner.joinable())
        m_outliner.join();
    if (m_thumbnailer.joinable())
        m_thumbnailer.join();
    RemoveWorkFolder();
}

void MakerFrame::RemoveWorkFolder()
{
    // This window's makes go with it, unless the game it started may still read one.
    if (!m_workFolder.empty() && !(m_game > 0 && kill(pid_t(m_game), 0) == 0))
    {
        std::error_code failure;
        std::filesystem::remove_all(m_workFolder, failure);
    }
}

void MakerFrame::OnClose(wxCloseEvent& event)
{
    // A make under way is stopped, and ends first: it may be drawing on this thread's
    // behalf, and its staging folder goes with it.
    if (m_making && event.CanVeto())
    {
        m_closing = true;
        m_listener->Stop();
        Hide();
        event.Veto();
        return;
    }
    Destroy();
}

void MakerFrame::EndBySignal(int signal)
{
    m_signal = signal;
    if (m_making)
    {
        m_closing = true;
        m_listener->Stop();
        Hide();
        return;  // OnMade ends the program once the make has cleaned up
    }
    m_shared.reset();  // its staging folder
    RemoveWorkFolder();
    ExitBySignal(signal);
}

void MakerFrame::ExitBySignal(int signal)
{
    // As the signal would have ended it: its status tells the caller so.
    ::signal(signal, SIG_DFL);
    raise(signal);
    _exit(128 + signal);
}

void MakerFrame::OpenFolder(const wxString& folder)
{
    m_shared.reset();
    for (wxWindow* setting : std::initializer_list<wxWindow*>{m_title, m_board, m_cardSize})
        setting->Enable();
    m_media = wxFileName::DirName(folder).GetPath();
    m_folder->SetLabel(m_media);
    m_title->ChangeValue((wxFileName::DirName(m_media).GetDirs().empty() ? wxString("My game")
                                                                           : wxFileName::DirName(m_media).GetDirs().Last())
                             .Left(kMaxTitleCharacters));
    // What was chosen for this folder before, where it still fits the window.
    m_memory = MakerMemory::For(std::string(m_media.fn_str()));
    if (!m_memory.title.empty())
        m_title->ChangeValue(wxString::FromUTF8(m_memory.title));
    m_board->SetSelection(m_memory.board < int(m_board->GetCount()) ? m_memory.board : 0);
    m_cardSize->SetSelection(m_memory.cell >= 0 && m_memory.cell < int(m_cardSize->GetCount()) ? m_memory.cell
                                                                                                : kDefaultCellChoice);
    m_options.chosen = m_memory.chosen;
    // Another folder's cards and photos are nothing to this one.
    m_made = MakeResult();
    ClearCards();
    m_thumbnailPost->Detach();
    if (m_thumbnailer.joinable())
        m_thumbnailer.join();
    m_thumbnailPost = std::make_shared<Listener>(this);
    m_thumbnails.clear();
    m_photoFiles.clear();
    m_photoButtons.clear();
    m_photos->GetSizer()->Clear(true);
    m_photosPanel->Hide();
    m_added = m_memory.added;
    m_addedTitle = m_memory.addedTitle;
    m_addedDevice = dev_t(m_memory.addedDevice);
    m_addedInode = ino_t(m_memory.addedInode);
    if (!StillOurs())
        m_added.clear();
    m_shownSound.clear();
    m_outlinePath.clear();
    m_target.clear();
    StartMake();
}

void MakerFrame::Remember()
{
    if (m_media.empty())
        return;
    m_memory.title = std::string(m_title->GetValue().utf8_str());
    m_memory.board = m_board->GetSelection();
    m_memory.cell = m_cardSize->GetSelection();
    m_memory.chosen = m_options.chosen;
    m_memory.Save();
}

std::string MakerFrame::Title() const
{
    // Never a game without a title: the folder's name when the field is empty.
    wxString title = m_title->GetValue();
    if (title.empty())
        title = m_media.empty() || wxFileName::DirName(m_media).GetDirs().empty()
                    ? wxString("My game")
                    : wxFileName::DirName(m_media).GetDirs().Last().Left(kMaxTitleCharacters);
    return std::string(title.utf8_str());
}

std::string MakerFrame::MenuName() const
{
    return PackageMaker::PackageName(Title());
}

void MakerFrame::StartMake()
{
    if (m_media.empty())
        return;
    if (m_making)
    {
        m_again = true;
        return;
    }
    if (m_worker.joinable())
        m_worker.join();
    // Kept where the family's own data lives, never in the media folder, in a folder of
    // this window's own: another window, on this folder or one of the same name, has its own.
    if (m_workFolder.empty())
    {
        const std::string home = PackageInstall::DataHome() + "/tavrino-maker";
        std::error_code failure;
        std::filesystem::create_directories(home, failure);
        std::string folder = home + "/.window-XXXXXX";  // a name no title makes
        if (!mkdtemp(&folder[0]))
        {
            m_status->SetLabel(wxString::FromUTF8("No game made: cannot make a folder in " + home + ": " +
                                                  strerror(errno)));
            return;
        }
        m_workFolder = folder;
    }
    if (m_target.empty())
        m_target = m_workFolder + "/" + MenuName();
    m_options.title = Title();
    const int board = m_board->GetSelection();
    m_options.columns = board > 0 ? board + 1 : 0;
    m_options.rows = 0;
    const int cell = kCellSizes[std::max(0, m_cardSize->GetSelection())];
    m_options.cell = wxSize(cell, cell);
    m_changed = false;
    m_making = true;
    // Pressed while the cards are made again, a button acts once they are.
    if (m_cardsMade.empty())
        for (wxButton* button : {m_play, m_addToMenu, m_removeFromMenu, m_share})
            button->Disable();
    // The cards made stay, to be heard and changed while the make runs; those unchanged
    // are taken from the last package as they are.
    m_options.previous = m_made.cards;
    if (m_cardsMade.empty())
        ClearCards();
    m_gauge->SetValue(0);
    // A change's card, said by name as it was asked for, stays said.
    if (m_cardsMade.empty())
        m_status->SetLabel("Making the cards...");
    else if (!m_status->GetLabel().EndsWith("again..."))
        m_status->SetLabel("Making the changed cards...");
    m_listener = std::make_shared<Listener>(this);
    const std::string media(m_media.fn_str());
    m_worker = std::thread([this, media, target = m_target, options = m_options, listener = m_listener] {
        MakeResult made = PackageMaker(media, target, options, *listener).Run();
        auto result = std::make_shared<MakeResult>(std::move(made));
        listener->Post([result](MakerFrame* frame) { frame->OnMade(std::move(*result)); });
    });
}

void MakerFrame::ShowProgress(size_t done, size_t total, const std::string& file)
{
    m_cardsToCome = std::min<size_t>(total, kDeckSize / 2);
    // Said ten times a second at most: each line laid out costs the make the window's time.
    const wxLongLong now = wxGetLocalTimeMillis();
    if (done < total && now - m_progressShown < 100)
        return;
    m_progressShown = now;
    m_gauge->SetRange(int(std::max<size_t>(1, total)));
    m_gauge->SetValue(int(done));
    // A change's card is said by name where it was asked for: the others are taken as they are.
    if (m_status->GetLabel().EndsWith("again...") && !m_cardsMade.empty())
        return;
    m_status->SetLabel(wxString::Format("Making card %zu of %zu: %s", done, total, wxString::FromUTF8(file)));
}

void MakerFrame::ClearCards()
{
    m_cards->GetSizer()->Clear(true);
    m_cardButtons.clear();
    m_cardsMade.clear();
    m_shown = size_t(-1);
    m_waveform->Clear();
}

void MakerFrame::AddCard(const MadeCard& card)
{
    // A card shown already, made again: changed where it is.
    // (A shared game's cards have no recording to tell them by: each is new.)
    const auto there = std::find_if(m_cardsMade.begin(), m_cardsMade.end(), [&card](const MadeCard& shown) {
        return !card.soundFile.empty() && shown.soundFile == card.soundFile;
    });
    if (there != m_cardsMade.end())
    {
        const size_t index = size_t(there - m_cardsMade.begin());
        SetCardPicture(m_cardButtons[index], card);
        *there = card;
        std::vector<unsigned char>().swap(there->picture.rgb);
        std::vector<unsigned char>().swap(there->picture.alpha);
        if (index == m_shown)
            ShowCard(index);
        return;
    }
    // No more than a board holds: the rest would be left out, and each costs the window.
    if (m_cardButtons.size() >= size_t(kDeckSize / 2))
        return;
    wxButton* button = new wxButton(m_cards, wxID_ANY, wxString::FromUTF8(card.title));
    SetCardPicture(button, card);
    const size_t index = m_cardButtons.size();
    button->Bind(wxEVT_BUTTON, [this, index](wxCommandEvent&) { PressCard(index); });
    button->SetDropTarget(new CardDrop(this, index));
    m_cards->GetSizer()->Add(button, 0, wxALL, 4);
    m_cardButtons.push_back(button);
    m_cardsMade.push_back(card);
    std::vector<unsigned char>().swap(m_cardsMade.back().picture.rgb);  // the button holds it now
    std::vector<unsigned char>().swap(m_cardsMade.back().picture.alpha);
    m_cards->FitInside();
    m_cards->Layout();
}

void MakerFrame::SetCardPicture(wxButton* button, const MadeCard& card)
{
    // As the game shows it: the card's picture, and its name as the family wrote it.
    button->SetLabel(wxString::FromUTF8(card.title));
    wxImage picture = card.picture.Image();
    // The window's cards together within a bound, however many: smaller when there are many.
    const size_t cards = std::max<size_t>(1, m_making ? m_cardsToCome : m_made.cards.size());
    const int side = std::max(kSmallestShownCard, int(std::sqrt(double(kShownCardPixels) / double(cards))));
    if (picture.IsOk() && std::max(picture.GetWidth(), picture.GetHeight()) > side)
    {
        const int largest = std::max(picture.GetWidth(), picture.GetHeight());
        picture.Rescale(std::max(1, picture.GetWidth() * side / largest), std::max(1, picture.GetHeight() * side / largest));
    }
    if (picture.IsOk())
    {
        button->SetBitmap(wxBitmap(picture));
        button->SetBitmapPosition(wxTOP);
    }
}

void MakerFrame::OnMade(MakeResult made)
{
    if (m_worker.joinable())
        m_worker.join();
    m_making = false;
    m_made = std::move(made);
    if (m_signal)
    {
        RemoveWorkFolder();
        ExitBySignal(m_signal);
    }
    if (m_closing)
    {
        Destroy();
        return;
    }
    if (m_again)
    {
        m_again = false;
        StartMake();
        return;
    }
    if (DropPartsPastTheEnd())
    {
        m_then = Then::Nothing;
        return;
    }
    // The cards in the package's order, each as written; the card that was shown stays
    // shown, with the part it has now. Where the cards are those shown, in their order,
    // only those made again change, in place.
    const bool same = m_cardsMade.size() == m_made.cards.size() &&
                      std::equal(m_cardsMade.begin(), m_cardsMade.end(), m_made.cards.begin(),
                                 [](const MadeCard& a, const MadeCard& b) { return a.soundFile == b.soundFile; });
    if (!same)
        ClearCards();
    for (const MadeCard& card : m_made.cards)
        if (!same || m_cardsMade[size_t(&card - m_made.cards.data())].key != card.key ||
            m_cardsMade[size_t(&card - m_made.cards.data())].title != card.title)
            AddCard(card);
    for (MadeCard& card : m_made.cards)
        card.picture = PictureBytes();  // the buttons hold them
    const auto again = std::find_if(m_cardsMade.begin(), m_cardsMade.end(),
                                    [this](const MadeCard& card) { return card.soundFile == m_shownSound; });
    if (again != m_cardsMade.end())
        ShowCard(size_t(again - m_cardsMade.begin()));
    else
    {
        m_shownSound.clear();
        m_shown = size_t(-1);
        m_waveform->Clear();
        m_part->SetLabel(kChooseACard);
    }
    ShowCardChoices();
    if (!m_leftOut)
    {
        wxWindow* panel = m_cards->GetParent();
        m_leftOut = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, 80));
        m_leftOut->SetMinSize(wxSize(-1, 72));  // a few lines, however full the window
        Name(m_leftOut, "Left out");
        m_leftOutPlace->Clear();
        m_leftOutPlace->Add(m_leftOut, 1, wxEXPAND);
        m_leftOut->MoveBeforeInTabOrder(m_play);
        panel->Layout();
    }
    m_leftOut->Clear();
    // The folder's photos, as this make found them, when next shown; the same ones stay.
    if (!std::equal(m_photoFiles.begin(), m_photoFiles.end(), m_made.pictures.begin(),
                    m_made.pictures.begin() + long(std::min(m_made.pictures.size(), kMostPhotos))) ||
        m_photoFiles.size() != std::min(m_made.pictures.size(), kMostPhotos))
        m_photoFiles.clear();
    for (const auto& [file, why] : m_made.leftOut)
        m_leftOut->Append(wxString::FromUTF8(file + ": " + why));
    m_gauge->SetValue(m_gauge->GetRange());
    if (m_made.status == 2)
    {
        // "No game made" says it once.
        std::string why = m_made.failure;
        if (why.compare(0, 17, "no package made: ") == 0)
            why.erase(0, 17);
        m_status->SetLabel(wxString::FromUTF8("No game made: " + why));
        m_then = Then::Nothing;
        return;
    }
    m_status->SetLabel(wxString::FromUTF8(m_dropped + m_made.summary));
    m_dropped.clear();
    for (wxButton* button : {m_play, m_addToMenu, m_removeFromMenu, m_share})
        button->Enable();
    const Then then = m_then;
    m_then = Then::Nothing;
    Act(then);
}

bool MakerFrame::DropPartsPastTheEnd()
{
    // A part kept for a recording since replaced by a shorter one: the automatic part again.
    std::vector<std::string> dropped;
    for (const auto& [file, why] : m_made.leftOut)
        if (m_options.chosen.count(file) && m_options.chosen[file].start >= 0 &&
            why.find("the part chosen for it starts at") != std::string::npos)
            dropped.push_back(file);
    if (dropped.empty())
        return false;
    for (const std::string& file : dropped)
    {
        m_options.chosen[file].start = -1;
        m_options.chosen[file].length = 0;
    }
    m_dropped = "The part kept for " + (dropped.size() == 1 ? dropped[0] : std::to_string(dropped.size()) + " recordings") +
                " started past its recording's end: chosen again. ";
    Remember();
    StartMake();
    return true;
}

void MakerFrame::PressCard(size_t index)
{
    if (index >= m_cardsMade.size())
        return;
    if (m_shared)
    {
        // A shared game holds no recording to outline: its card's sound alone.
        AudioOutput::Get().Play(m_shared->Sound(index));
        m_part->SetLabel(wxString::FromUTF8(m_cardsMade[index].title));
        return;
    }
    // While a make runs the package made before plays; the first make has none yet.
    const std::string sound = m_target + "/rsrc/res/fields/" + m_cardsMade[index].name + ".wav";
    if (access(sound.c_str(), R_OK) == 0)
        AudioOutput::Get().Play(AssetStore::ReadBytes(sound));
    ShowCard(index);
}

void MakerFrame::ShowCardChoices()
{
    const bool card = m_shown < m_cardsMade.size() && !m_shared;
    for (wxWindow* control : std::initializer_list<wxWindow*>{m_choosePicture, m_leaveOut, m_cardName})
        control->Enable(card);
    m_cardName->ChangeValue(card ? wxString::FromUTF8(m_cardsMade[m_shown].title) : wxString());
    bool leftOut = false;
    for (const auto& [file, chosen] : m_options.chosen)
        leftOut = leftOut || chosen.leftOut;
    m_bringBack->Enable(leftOut && !m_shared);
    if (!card && m_photosPanel->IsShown())
    {
        m_photosPanel->Hide();
        m_photosPanel->GetParent()->Layout();
    }
}

void MakerFrame::ChangeShown(const std::function<void(CardChoice&)>& change)
{
    if (m_shown >= m_cardsMade.size() || m_shared)
        return;
    // By its recording, never by its place: cards may come and go while a make runs.
    const MadeCard& card = m_cardsMade[m_shown];
    change(m_options.chosen[card.soundFile]);
    Remember();
    m_status->SetLabel(wxString::FromUTF8("Making the card \u201c" + card.title + "\u201d again..."));
    StartMake();
}

void MakerFrame::DropOnCard(size_t index, const wxString& file)
{
    if (index >= m_cardsMade.size() || m_shared)
        return;
    // Only a photo of the folder: the package is made from the folder alone.
    std::error_code failure;
    const std::filesystem::path media = std::filesystem::canonical(std::string(m_media.fn_str()), failure);
    const std::filesystem::path dropped = std::filesystem::canonical(std::string(file.fn_str()), failure);
    const std::string inside = media.string() + "/";
    const std::string relative = !failure && dropped.string().compare(0, inside.size(), inside) == 0
                                     ? dropped.string().substr(inside.size())
                                     : std::string();
    if (relative.empty() ||
        std::find(m_made.pictures.begin(), m_made.pictures.end(), relative) == m_made.pictures.end())
    {
        m_status->SetLabel(wxString::FromUTF8("Only a photo from " + std::string(m_media.utf8_str()) +
                                              " can go on a card: " + std::string(file.utf8_str())));
        return;
    }
    m_shown = index;
    m_shownSound = m_cardsMade[index].soundFile;
    ChangeShown([relative](CardChoice& card) {
        card.picture = CardChoice::Picture::Photo;
        card.photo = relative;
    });
}

void MakerFrame::ShowPhotos()
{
    if (m_shown >= m_cardsMade.size())
        return;
    if (m_photoFiles.empty() || m_photoButtons.empty())
    {
        m_photos->GetSizer()->Clear(true);
        m_photoButtons.clear();
        m_photoFiles.assign(m_made.pictures.begin(),
                            m_made.pictures.begin() + long(std::min(m_made.pictures.size(), kMostPhotos)));
        for (const std::string& file : m_photoFiles)
        {
            wxButton* button = new wxButton(m_photos, wxID_ANY, wxString::FromUTF8(BaseName(file)));
            button->SetToolTip(wxString::FromUTF8(file));
            const auto known = m_thumbnails.find(file);
            if (known != m_thumbnails.end())
                SetPhotoBitmap(button, known->second);
            button->Bind(wxEVT_BUTTON, [this, file](wxCommandEvent&) {
                m_photosPanel->Hide();
                m_photosPanel->GetParent()->Layout();
                ChangeShown([file](CardChoice& card) {
                    card.picture = CardChoice::Picture::Photo;
                    card.photo = file;
                });
            });
            m_photos->GetSizer()->Add(button, 0, wxALL, 2);
            m_photoButtons.push_back(button);
        }
        if (m_photoFiles.empty())
            m_photos->GetSizer()->Add(new wxStaticText(m_photos, wxID_ANY, "The folder holds no photo."), 0, wxALL, 8);
        m_photos->FitInside();
        // Decoded small on a thread of their own, the window live meanwhile; each once.
        std::vector<std::string> wanted;
        for (const std::string& file : m_photoFiles)
            if (!m_thumbnails.count(file))
                wanted.push_back(file);
        if (!wanted.empty() && !m_thumbnailer.joinable())
            m_thumbnailer = std::thread([media = std::string(m_media.fn_str()), wanted, post = m_thumbnailPost] {
                MediaFolder folder;
                if (!folder.Open(media))
                    return;
                for (const std::string& file : wanted)
                {
                    if (post->Stopped())
                        return;
                    const int fd = folder.OpenFile(file);
                    DecodedPicture decoded = DecodePicture(fd, file, wxSize(kPhotoSide, kPhotoSide));
                    if (fd >= 0)
                        close(fd);
                    PictureBytes bytes;
                    if (decoded.error.empty() && decoded.image.IsOk())
                    {
                        const wxImage& image = decoded.image;
                        const int largest = std::max(image.GetWidth(), image.GetHeight());
                        bytes = PictureBytes::Of(largest > kPhotoSide
                                                     ? image.Scale(std::max(1, image.GetWidth() * kPhotoSide / largest),
                                                                   std::max(1, image.GetHeight() * kPhotoSide / largest),
                                                                   wxIMAGE_QUALITY_BILINEAR)
                                                     : image);
                    }
                    post->Post([file, bytes](MakerFrame* frame) { frame->OnThumbnail(file, bytes); });
                }
                post->Post([](MakerFrame* frame) {
                    if (frame->m_thumbnailer.joinable())
                        frame->m_thumbnailer.join();
                });
            });
    }
    // A video's frame, or a recording's cover, where the card may have one.
    const MadeCard& card = m_cardsMade[m_shown];
    const std::string extension = wxFileName(wxString::FromUTF8(card.soundFile)).GetExt().Lower().ToStdString();
    static const std::set<std::string> kVideos = {"mp4", "m4v", "mov", "qt", "3gp", "3g2", "mkv", "webm",
                                                  "avi", "wmv", "asf", "mpg", "mpeg", "ts", "mts", "m2ts", "flv"};
    m_videoPicture->Enable(kVideos.count(extension) > 0 || card.pictureNote == "picture from its video");
    m_photosPanel->Show();
    m_photosPanel->GetParent()->Layout();
}

void MakerFrame::OnThumbnail(const std::string& file, const PictureBytes& picture)
{
    m_thumbnails[file] = picture;
    const auto at = std::find(m_photoFiles.begin(), m_photoFiles.end(), file);
    if (at != m_photoFiles.end() && size_t(at - m_photoFiles.begin()) < m_photoButtons.size())
        SetPhotoBitmap(m_photoButtons[size_t(at - m_photoFiles.begin())], picture);
}

void MakerFrame::SetPhotoBitmap(wxButton* button, const PictureBytes& picture)
{
    const wxImage image = picture.Image();
    if (!image.IsOk())
        return;
    button->SetBitmap(wxBitmap(image));
    button->SetBitmapPosition(wxTOP);
    // Laid out once for the pictures that came together, not once for each of a thousand.
    if (!m_photosLayoutDue)
    {
        m_photosLayoutDue = true;
        CallAfter([this] {
            m_photosLayoutDue = false;
            m_photos->FitInside();
            m_photos->Layout();
        });
    }
}

void MakerFrame::ShowCard(size_t index)
{
    m_shown = index;
    const MadeCard& card = m_cardsMade[index];
    m_shownSound = card.soundFile;
    ShowCardChoices();
    // A card made again from the same recording keeps its outline: no second decoding.
    // Another is decoded on a thread of its own, the window live meanwhile.
    if (card.soundPath != m_outlinePath || card.soundStamp != m_outlineStamp)
    {
        m_waveform->Clear();
        m_part->SetLabel(wxString::FromUTF8(card.title + ": " + PartTaken(card)));
        m_outlineWanted = card.soundPath;
        m_outlineStampWanted = card.soundStamp;
        StartOutline();
        return;
    }
    ShowOutline();
}

void MakerFrame::StartOutline()
{
    if (m_outliner.joinable())
        return;  // one at a time: the one wanted now follows when it is done
    // Opened beneath the media folder, as make opens it: never through a link out of it.
    const auto wanted = std::find_if(m_cardsMade.begin(), m_cardsMade.end(),
                                     [this](const MadeCard& card) { return card.soundPath == m_outlineWanted; });
    const std::string file = wanted != m_cardsMade.end() ? wanted->soundFile : std::string();
    m_outliner = std::thread([path = m_outlineWanted, file, media = std::string(m_media.fn_str()), post = m_outlinePost] {
        double seconds = 0;
        MediaFolder folder;
        const int fd = folder.Open(media) ? folder.OpenFile(file) : -1;
        auto outline = std::make_shared<std::vector<float>>(SoundOutline(fd, file, 1000, seconds));
        if (fd >= 0)
            close(fd);
        post->Post([path, outline, seconds](MakerFrame* frame) { frame->OnOutline(path, std::move(*outline), seconds); });
    });
}

void MakerFrame::OnOutline(const std::string& path, std::vector<float> outline, double seconds)
{
    if (m_outliner.joinable())
        m_outliner.join();
    m_outline = std::move(outline);
    m_outlineSeconds = seconds;
    m_outlinePath = path;
    m_outlineStamp = m_outlineStampWanted;
    if (m_outlineWanted != path)
        StartOutline();
    else if (m_shown < m_cardsMade.size() && m_cardsMade[m_shown].soundPath == path)
        ShowOutline();
}

void MakerFrame::ShowOutline()
{
    const MadeCard& card = m_cardsMade[m_shown];
    const double seconds = m_outlineSeconds;
    m_waveform->Show(m_outline, seconds, card.sound.from, card.sound.to);
    m_part->SetLabel(wxString::FromUTF8(card.title + ": " + PartTaken(card) +
                                        (seconds > card.sound.to - card.sound.from + 0.05
                                             ? ". Click or drag to move it; drag its edges to change its length."
                                             : "")));
}

void MakerFrame::Act(Then what)
{
    if (what == Then::Nothing)
        return;
    // A new title goes into the package first; a shared game is made already.
    if (m_making)
    {
        m_then = what;  // done once the make under way ends
        return;
    }
    if (m_changed && !m_shared)
    {
        m_then = what;
        StartMake();
        return;
    }
    if (what == Then::Play)
        PlayGame();
    else if (what == Then::AddToMenu)
        AddToMenu();
    else
        Share();
}

void MakerFrame::Share()
{
    wxString name = m_title->GetValue().empty() ? wxString("My game") : m_title->GetValue();
    name.Replace("/", "-");
    const wxString file = m_chooseShareFile(name + ".tavrino");
    if (file.empty())
        return;
    std::string error;
    if (!SharedGameWriter::Write(m_target, std::string(file.fn_str()), error))
        m_status->SetLabel(wxString::FromUTF8("Not shared: " + error));
    else
        m_status->SetLabel("Shared as " + file + ": open it with Tavrino Maker, or tavrino-pack install it");
}

void MakerFrame::OpenShared(const wxString& file)
{
    if (m_making)
    {
        m_status->SetLabel("A game is being made: open the shared game once it is done.");
        return;
    }
    std::string error;
    std::unique_ptr<SharedOpening> shared =
        SharedOpening::Open(std::string(file.fn_str()), PackageInstall::DataHome() + "/tavrino-maker", error);
    if (!shared)
    {
        m_status->SetLabel(wxString::FromUTF8("Not opened: " + error));
        return;
    }
    // Made already: played and added as it is, with no folder to make it again from.
    m_shared = std::move(shared);
    m_media.clear();
    m_target = m_shared->Folder();
    m_folder->SetLabel(file);
    const wxString title = wxString::FromUTF8(m_shared->Title());
    m_title->ChangeValue((title.empty() ? wxFileName(file).GetName() : title).Left(kMaxTitleCharacters));
    m_changed = false;
    for (wxWindow* setting : std::initializer_list<wxWindow*>{m_title, m_board, m_cardSize})
        setting->Disable();
    ClearCards();
    m_made = MakeResult();
    m_made.status = 0;
    m_made.cards = m_shared->TakeCards();
    for (const MadeCard& card : m_made.cards)
        AddCard(card);
    for (MadeCard& card : m_made.cards)
        card.picture = PictureBytes();  // the buttons hold them
    if (m_leftOut)
        m_leftOut->Clear();
    m_part->SetLabel(kChooseACard);
    m_gauge->SetValue(0);
    m_status->SetLabel(wxString::Format("%zu cards, shared as %s", m_cardsMade.size(), wxFileName(file).GetFullName()));
    for (wxButton* button : {m_play, m_addToMenu, m_removeFromMenu, m_share})
        button->Enable();
}

void MakerFrame::PlayGame()
{
    // The game reads the package in its working folder, as its own process.
    wxExecuteEnv env;
    env.cwd = wxString(m_target.c_str(), *wxConvFileName);
    wxGetEnvMap(&env.env);
    const std::string game = PackageInstall::ForThisProgram().Game();
    const char* argv[] = {game.c_str(), nullptr};
    m_game = wxExecute(argv, wxEXEC_ASYNC, nullptr, &env);
    if (m_game <= 0)
    {
        m_status->SetLabel(wxString::FromUTF8("The game could not be started: " + game));
        return;
    }
    m_status->SetLabel(kStarting);
    m_starting.StartOnce(kStartingShown);
}

void MakerFrame::AddToMenu()
{
    const PackageInstall install = PackageInstall::ForThisProgram();
    const std::string name = MenuName(), title = Title();
    std::string error;
    // Only what this window added is ever replaced; a name held by another game is refused.
    struct stat there;
    if ((lstat(install.PackageFolder(name).c_str(), &there) == 0 || lstat(install.EntryPath(name).c_str(), &there) == 0) &&
        !(name == m_added && StillOurs()))
    {
        m_status->SetLabel(wxString::FromUTF8("Not added: a game named \u201c" + title +
                                              "\u201d is in the menu already; choose another title."));
        return;
    }
    if (!install.Install(m_target, name, title, error))
    {
        m_status->SetLabel(wxString::FromUTF8("Not added to the menu: " + error));
        return;
    }
    // Under a new title the game is renamed in the menu: the entry added before goes.
    if (!m_added.empty() && m_added != name && StillOurs())
        install.Uninstall(m_added, error);
    struct stat folder;
    m_added = lstat(install.PackageFolder(name).c_str(), &folder) == 0 ? name : std::string();
    m_addedDevice = folder.st_dev;
    m_addedInode = folder.st_ino;
    m_addedTitle = title;
    RememberAdded();
    m_status->SetLabel(wxString::FromUTF8("Added to the menu as \u201c" + title + "\u201d, kept in " +
                                          install.PackageFolder(name)));
}

bool MakerFrame::StillOurs() const
{
    // Installing swaps a new folder in: another install of the name has another inode.
    struct stat folder;
    return !m_added.empty() &&
           lstat(PackageInstall::ForThisProgram().PackageFolder(m_added).c_str(), &folder) == 0 &&
           S_ISDIR(folder.st_mode) && folder.st_dev == m_addedDevice && folder.st_ino == m_addedInode;
}

void MakerFrame::RemoveFromMenu()
{
    const PackageInstall install = PackageInstall::ForThisProgram();
    if (m_added.empty())
    {
        m_status->SetLabel("Not in the menu: this window has not added the game to it.");
        return;
    }
    if (!StillOurs())
    {
        m_status->SetLabel(wxString::FromUTF8("Not taken out of the menu: " + install.PackageFolder(m_added) +
                                              " is no longer the game this window added; it is left as it is."));
        m_added.clear();
        RememberAdded();
        return;
    }
    std::string error;
    const std::string name = m_added;
    if (!install.Uninstall(name, error))
    {
        m_status->SetLabel(wxString::FromUTF8("Not taken out of the menu: " + error));
        return;
    }
    m_added.clear();
    RememberAdded();
    m_status->SetLabel(wxString::FromUTF8("Taken out of the menu: \u201c" + m_addedTitle + "\u201d"));
}

void MakerFrame::RememberAdded()
{
    if (m_media.empty())
        return;  // a shared game has no folder to keep it for
    m_memory.added = m_added;
    m_memory.addedTitle = m_addedTitle;
    m_memory.addedDevice = m_addedDevice;
    m_memory.addedInode = m_addedInode;
    Remember();
}
