<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>AboutWindow</name>
    <message>
        <location filename="../about_window.ui" line="14"/>
        <source>About Pixhoard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../about_window.ui" line="48"/>
        <source>Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../about_window.ui" line="64"/>
        <source>Please visit its homepage at:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../about_window.ui" line="139"/>
        <source>Pixhoard is a flexible Smugmug album 
downloader. Please see its homepage for more 
details.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../about_window.ui" line="154"/>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AlbumListThread</name>
    <message>
        <location filename="../album_list_thread.cpp" line="31"/>
        <source>Pixhoard could not reach SmugMug. Check the network connection (and the proxy, if one is set), then press Login again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BackupOverview</name>
    <message>
        <location filename="../backup_overview.ui" line="20"/>
        <location filename="../backup_overview.ui" line="23"/>
        <source>Backup overview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="42"/>
        <source>Last run</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="48"/>
        <source>Started:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="68"/>
        <source>Ended:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="88"/>
        <source>Counts:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="108"/>
        <source>Last check:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="125"/>
        <source>Next scheduled run:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="142"/>
        <source>Automatic backups:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="149"/>
        <source>&amp;Back up every day at 02:30</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="152"/>
        <source>Automatic backups</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="155"/>
        <source>Runs pixhoard-cli fetch --all into this folder on a systemd user timer; a missed run catches up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="165"/>
        <location filename="../backup_overview.ui" line="171"/>
        <source>Failures of the last run</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="190"/>
        <source>&amp;Try the failed ones again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="193"/>
        <source>Try the failed ones again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="196"/>
        <source>Fetches the albums of these failures again in the main window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="208"/>
        <source>Gone from the service (kept here)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="214"/>
        <source>Files gone from the service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="227"/>
        <source>Check</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="235"/>
        <source>C&amp;heck backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="238"/>
        <source>Check backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="241"/>
        <source>Reads every file the archive records again and holds it to its size and MD5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="248"/>
        <source>Cance&amp;l check</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="251"/>
        <source>Cancel check</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="258"/>
        <source>&amp;Repair</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="261"/>
        <source>Repair</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="264"/>
        <source>Fetches the albums of what the check found at fault again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="280"/>
        <source>Check progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="290"/>
        <source>Not checked in this window yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="303"/>
        <source>What the check found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="318"/>
        <source>&amp;Preferences…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="321"/>
        <source>Preferences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="335"/>
        <source>Re&amp;fresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="338"/>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="345"/>
        <source>&amp;Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.ui" line="348"/>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="87"/>
        <source>No backup in %1 yet: choose the output folder and fetch albums into it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="94"/>
        <source>The backup&apos;s index in %1 cannot be read: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="112"/>
        <source>Backup in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="114"/>
        <source> of %1 (API %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="118"/>
        <source>No run yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="123"/>
        <source> (every album listed again)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="126"/>
        <source>Did not end: stopped hard, or still running.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="128"/>
        <source>Finished at %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="130"/>
        <source>Stopped at %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="132"/>
        <source>Failed at %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="135"/>
        <source>%1 stored, %2 skipped, %3 failed, %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="142"/>
        <source>Never checked.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="146"/>
        <source>%1: %2 files whole.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="147"/>
        <source>%1: %2 missing, %3 damaged, %4 sidecars missing, %5 unreadable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="163"/>
        <source>%1 (gone since %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="176"/>
        <source>On, %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="179"/>
        <source>None: automatic backups are off.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="194"/>
        <source>Automatic backups on the 1.1.1 API need the password from a file or a command: set them up with pixhoard-cli schedule.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="204"/>
        <source>pixhoard-cli, which runs the automatic backups, is not installed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="222"/>
        <source>No systemd user manager runs here (%1), so nothing was turned on. Add this line to your crontab (crontab -e) instead:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="243"/>
        <source>Checking every file of the backup…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="263"/>
        <source>Check cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="265"/>
        <source>The check could not read the index: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="277"/>
        <source>sidecar %1: %2 (%3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="281"/>
        <source>Checked %1 files, %2: %3 missing, %4 damaged.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="287"/>
        <source> Sidecars: %1 checked, %2 missing, %3 edited, %4 unreadable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="293"/>
        <source> The backup is whole.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="293"/>
        <source> Repair fetches what is at fault again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="305"/>
        <source>A backup is running in the main window: repair once it has ended.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="312"/>
        <source> Nothing was repaired.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="323"/>
        <source>Repairing: fetching the albums at fault again…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="341"/>
        <source>The repair stopped: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="349"/>
        <source>repaired: %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="349"/>
        <source>not repaired: %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="355"/>
        <source>repaired: sidecar %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="355"/>
        <source>not repaired: sidecar %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="360"/>
        <source>Repaired: all %1 whole again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../backup_overview.cpp" line="361"/>
        <source>Repaired %1 of %2; the others are listed.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DirectoryDialog</name>
    <message>
        <location filename="../directory_dialog.ui" line="14"/>
        <source>Select Directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../directory_dialog.ui" line="23"/>
        <source>Directory &amp;Name:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>JobReportDialog</name>
    <message>
        <location filename="../job_report_dialog.ui" line="14"/>
        <source>Backup finished</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../job_report_dialog.ui" line="33"/>
        <source>&amp;Failed images (select and copy, or press Copy):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../job_report_dialog.ui" line="52"/>
        <source>C&amp;opy</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <location filename="../main_window.ui" line="14"/>
        <source>Pixhoard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="29"/>
        <source>Album List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="45"/>
        <location filename="../main_window.ui" line="537"/>
        <source>Username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="71"/>
        <location filename="../main_window.ui" line="569"/>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="106"/>
        <source>memo_output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="119"/>
        <source>Filter albums</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="122"/>
        <source>Shows only the albums whose line holds this text, in any case. Fetch takes the selected albums that are shown.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="157"/>
        <source>Output directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="173"/>
        <source>Backup overview (Alt+O): the last run, its failures, Check backup, Repair and Preferences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="176"/>
        <source>Backup &amp;overview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="179"/>
        <source>Backup overview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="212"/>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="228"/>
        <source>Current Album Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="263"/>
        <source>Current request progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="298"/>
        <source>Indicates current image download progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="314"/>
        <source>Shows last downloaded image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="330"/>
        <source>Shows current album being downloaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="347"/>
        <source>&amp;Choose destination</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="374"/>
        <source>&amp;Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="401"/>
        <source>&amp;Fetch Album(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="428"/>
        <source>&amp;Cancel download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="455"/>
        <source>Proxy Options (optional, only for those who use a HTTP proxy)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="470"/>
        <source>Proxy Server host</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="502"/>
        <source>Proxy Server port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="524"/>
        <source>0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="607"/>
        <source>Cancel Proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="638"/>
        <source>Set Proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="655"/>
        <source>A&amp;bout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="685"/>
        <source>SSL Enabled for security</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="701"/>
        <source>Keep titles, captions
and keywords</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="705"/>
        <source>Write what you gave each photo on SmugMug (title, caption, keywords, place) into an XMP file beside it, named like the photo with .xmp added, as photo managers read it. A sidecar you have edited is never overwritten.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window.ui" line="724"/>
        <source>Overwrite existing files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window_download.cpp" line="214"/>
        <source>None of the albums that failed is in the service&apos;s album list any more.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window_download.cpp" line="261"/>
        <source>1 image failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window_download.cpp" line="262"/>
        <source>%1 images failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window_first_start.cpp" line="27"/>
        <source>Pixhoard needs an API key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window_first_start.cpp" line="31"/>
        <source>SmugMug&apos;s current API needs an API key and its secret, which SmugMug gives you for Pixhoard.

1. In your SmugMug account&apos;s settings, open the page for API keys and apply for a key; the key&apos;s page shows its secret too.

2. Enter the key and the secret in Preferences.

3. Press Login: SmugMug&apos;s page opens in your browser, where you allow Pixhoard to read your albums. Then choose albums and a folder, and press Fetch.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window_first_start.cpp" line="43"/>
        <source>Enter the key in &amp;Preferences…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../main_window_login.cpp" line="57"/>
        <source>Pixhoard cannot sign in yet: SmugMug needs the API key and secret it gives you for Pixhoard. Get them on the API keys page of your SmugMug account&apos;s settings.

Enter them in Preferences now?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PreferencesDialog</name>
    <message>
        <location filename="../preferences_dialog.ui" line="14"/>
        <source>Preferences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.ui" line="23"/>
        <source>Service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.ui" line="31"/>
        <source>Service &amp;API:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.ui" line="41"/>
        <source>Service API</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.ui" line="45"/>
        <source>Automatic: the current API when a key and secret are set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.ui" line="50"/>
        <source>The current API</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.ui" line="55"/>
        <source>The 1.1.1 API</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.ui" line="63"/>
        <source>Application &amp;key:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.ui" line="73"/>
        <source>Application key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.ui" line="80"/>
        <source>Application &amp;secret:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.ui" line="90"/>
        <source>Application secret</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.ui" line="102"/>
        <source>The key and secret come from the API key&apos;s page in your SmugMug account&apos;s settings. The secret is kept in the keyring, never in the settings file. Changes take effect when Pixhoard starts again; PIXHOARD_API, PIXHOARD_API_KEY and PIXHOARD_API_SECRET in the environment win over them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.ui" line="115"/>
        <source>Sign-in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.ui" line="136"/>
        <source>Sign &amp;out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.ui" line="139"/>
        <source>Sign out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.ui" line="142"/>
        <source>Forgets the sign-in kept for the current API</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.cpp" line="48"/>
        <source>kept in the keyring</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.cpp" line="61"/>
        <source>The 1.1.1 API logs in with the password at every Login: no sign-in is kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.cpp" line="72"/>
        <source>Pixhoard is signed in to the current API.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.cpp" line="73"/>
        <source>Not signed in to the current API: Login signs in.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.cpp" line="86"/>
        <source>Signed out. Revoke Pixhoard&apos;s access in your SmugMug account&apos;s settings as well, if you no longer use it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../preferences_dialog.cpp" line="96"/>
        <source>The application key needs its secret.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SignInDialog</name>
    <message>
        <location filename="../sign_in_dialog.ui" line="14"/>
        <source>Sign in to SmugMug</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../sign_in_dialog.ui" line="23"/>
        <source>Your web browser shows the service&apos;s page where you allow Pixhoard to read your albums. Once you have allowed it, the page shows a six-digit code.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../sign_in_dialog.ui" line="49"/>
        <source>Six-digit &amp;code:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
