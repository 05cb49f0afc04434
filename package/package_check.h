#ifndef PACKAGE_PACKAGE_CHECK_H
#define PACKAGE_PACKAGE_CHECK_H

#include "assets/asset_store.h"

#include <wx/arrstr.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <map>
#include <string>
#include <vector>

/// Reads an asset package the way the game does and reports what a content author
/// should know: every asset the game will ask for, where it was found, whether it
/// decodes, and the mistakes that only show while playing.
class PackageCheck
{
public:
    enum Level
    {
        Ok,
        Warning,
        Error
    };

    struct Finding
    {
        Level level;
        wxString asset;    ///< the asset name, or the file the finding is about
        wxString message;
        wxString where;    ///< the candidate it was found at, relative to the folder; may be empty
    };

    /// The package under `folder`, which holds rsrc/.
    explicit PackageCheck(const wxString& folder);

    void Run();

    const std::vector<Finding>& GetFindings() const { return m_findings; }
    int Count(Level level) const;

private:
    void Report(Level level, const wxString& asset, const wxString& message, const wxString& where = wxString());
    wxString Relative(const wxString& origin) const;

    void CheckDefinitions();
    void CheckElements();
    /// `fileKeys` holds the lower-case element of each sorted file.
    void CheckElementNames(const wxArrayString& sortedFiles, const std::vector<wxString>& fileKeys,
                           const wxArrayString& elements);
    void CheckFixedAssets();
    /// `element`: an element's sound, whose loudness is compared with the others' at the end.
    void CheckSound(const wxString& name, bool element = false);
    /// Loudness against the package's median, once every element's sound is measured.
    void CheckLoudness();
    /// The players' panels against the board's width.
    void CheckPanelsFit();
    /// Decodes the picture as the game would; its size, or -1 x -1 when it fails.
    /// `consequence` tells what the player sees without it.
    wxSize CheckPicture(const wxString& name, Level missing, const wxString& consequence);
    /// CheckPicture, and a warning when the picture does not fit the cell; its size.
    wxSize CheckCardPicture(const wxString& name, Level missing, const wxString& consequence);
    void CheckFolderAgainstArchive();

    wxString m_folder;
    AssetStore m_store;
    std::vector<Finding> m_findings;
    int m_columns = 0;
    int m_rows = 0;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    std::vector<std::pair<wxString, double>> m_loudness;  ///< element sound, integrated LUFS
    int m_panelWidths[2] = {0, 0};                         ///< widest status picture of each player
};

#endif
