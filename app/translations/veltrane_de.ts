<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
    <context>
        <name>AmplificationSlider</name>
        <message>
            <source>Amplification</source>
            <translation>Verstärkung</translation>
        </message>
    </context>
    <context>
        <name>ApplicationsPage</name>
        <message>
            <source>Applications</source>
            <translation>Anwendungen</translation>
        </message>
        <message>
            <source>Choose which applications Veltrane processes.</source>
            <translation>Legen Sie fest, welche Anwendungen Veltrane bearbeitet.</translation>
        </message>
        <message>
            <source>Every application except those switched off</source>
            <translation>Alle Anwendungen außer den ausgeschalteten</translation>
        </message>
        <message>
            <source>Only the applications switched on</source>
            <translation>Nur die eingeschalteten Anwendungen</translation>
        </message>
        <message>
            <source>No application is playing.</source>
            <translation>Keine Anwendung spielt gerade etwas ab.</translation>
        </message>
        <message>
            <source>Playing</source>
            <translation>Wiedergabe</translation>
        </message>
        <message>
            <source>Not playing</source>
            <translation>Spielt nicht</translation>
        </message>
        <message>
            <source>Process</source>
            <translation>Bearbeiten</translation>
        </message>
        <message>
            <source>Process %1</source>
            <translation>%1 bearbeiten</translation>
        </message>
        <message>
            <source>Options for %1</source>
            <translation>Optionen für %1</translation>
        </message>
        <message>
            <source>Forget</source>
            <translation>Vergessen</translation>
        </message>
    </context>
    <context>
        <name>AudioPlayer</name>
        <message>
            <source>Choose a file or enter a stream URL</source>
            <translation>Datei wählen oder Stream-URL eingeben</translation>
        </message>
        <message>
            <source>Ready</source>
            <translation>Bereit</translation>
        </message>
        <message>
            <source>Opening audio…</source>
            <translation>Audio wird geöffnet …</translation>
        </message>
        <message>
            <source>Buffering…</source>
            <translation>Puffern …</translation>
        </message>
        <message>
            <source>Playing</source>
            <translation>Wiedergabe</translation>
        </message>
        <message>
            <source>Paused</source>
            <translation>Pausiert</translation>
        </message>
        <message>
            <source>Finished</source>
            <translation>Beendet</translation>
        </message>
        <message>
            <source>Unable to play this source. Check the format or stream URL.</source>
            <translation>Diese Quelle kann nicht wiedergegeben werden. Prüfen Sie das Format oder die Stream-URL.</translation>
        </message>
        <message>
            <source>Playback ended because the source became unavailable.</source>
            <translation>Die Wiedergabe wurde beendet, weil die Quelle nicht mehr verfügbar ist.</translation>
        </message>
        <message>
            <source>Enter a direct HTTPS audio or HLS stream URL.</source>
            <translation>Geben Sie eine direkte HTTPS-Audio- oder HLS-Stream-URL ein.</translation>
        </message>
    </context>
    <context>
        <name>AudioRoute</name>
        <message>
            <source>Starting unmuted capture…</source>
            <translation>Aufnahme startet ohne Stummschaltung …</translation>
        </message>
        <message>
            <source>Waiting for audio</source>
            <translation>Warten auf Audio</translation>
        </message>
        <message>
            <source>Monitoring · normal audio</source>
            <translation>Überwachung · normales Audio</translation>
        </message>
        <message>
            <source>Stopping · cleanup requested</source>
            <translation>Wird gestoppt · Aufräumen angefordert</translation>
        </message>
        <message>
            <source>Cleanup incomplete · retry Stop</source>
            <translation>Aufräumen unvollständig · Stopp erneut versuchen</translation>
        </message>
        <message>
            <source>Stopped · route unavailable</source>
            <translation>Gestoppt · Signalweg nicht verfügbar</translation>
        </message>
        <message>
            <source>Stopped for sleep; restart after wake</source>
            <translation>Für den Ruhezustand gestoppt; nach dem Aufwachen neu starten</translation>
        </message>
        <message>
            <source>Could not start sound effects</source>
            <translation>Klangeffekte konnten nicht gestartet werden</translation>
        </message>
        <message>
            <source>Passthrough · effects active</source>
            <translation>Passthrough · Effekte aktiv</translation>
        </message>
        <message>
            <source>Bypass passthrough · effects off</source>
            <translation>Bypass-Passthrough · Effekte aus</translation>
        </message>
        <message>
            <source>Stopped · engine unavailable</source>
            <translation>Gestoppt · Klang-Engine nicht verfügbar</translation>
        </message>
        <message>
            <source>Stopped · Output or format changed</source>
            <translation>Gestoppt · Ausgabe oder Format geändert</translation>
        </message>
        <message>
            <source>Stopped · Output unavailable</source>
            <translation>Gestoppt · Ausgabe nicht verfügbar</translation>
        </message>
        <message>
            <source>Start monitoring to check the route. All effects are bypassed.</source>
            <translation>Starten Sie die Überwachung, um den Signalweg zu prüfen. Alle Effekte sind umgangen.</translation>
        </message>
        <message>
            <source>PipeWire setup runs separately from the interface. Original playback remains unmuted.</source>
            <translation>Die Einrichtung von PipeWire läuft getrennt von der Oberfläche. Die ursprüngliche Wiedergabe bleibt hörbar.</translation>
        </message>
        <message>
            <source>PipeWire startup is still pending. Audio remains unmuted. Stop requests cleanup when the system call returns.</source>
            <translation>Der Start von PipeWire steht noch aus. Das Audio bleibt hörbar. Stopp fordert das Aufräumen an, sobald der Systemaufruf zurückkehrt.</translation>
        </message>
        <message>
            <source>Play audio in another app. Effects will turn on when Veltrane detects it.</source>
            <translation>Spielen Sie Audio in einer anderen App ab. Die Effekte schalten sich ein, sobald Veltrane es erkennt.</translation>
        </message>
        <message>
            <source>Original playback stays audible. Enable passthrough after real input appears.</source>
            <translation>Die ursprüngliche Wiedergabe bleibt hörbar. Aktivieren Sie Passthrough, sobald echtes Eingangssignal anliegt.</translation>
        </message>
        <message>
            <source>Tap released; default output, device volume and device mute were not changed.</source>
            <translation>Abgriff freigegeben; Standardausgabe, Gerätelautstärke und Stummschaltung des Geräts wurden nicht verändert.</translation>
        </message>
        <message>
            <source>Your selected effects are applied to system audio.</source>
            <translation>Die gewählten Effekte werden auf das Systemaudio angewendet.</translation>
        </message>
        <message>
            <source>Input is copied unchanged after the brief transition.</source>
            <translation>Nach dem kurzen Übergang wird das Eingangssignal unverändert durchgereicht.</translation>
        </message>
        <message>
            <source>Computer woke. Inspect the output, then start monitoring again.</source>
            <translation>Der Computer ist aufgewacht. Prüfen Sie die Ausgabe und starten Sie dann die Überwachung erneut.</translation>
        </message>
        <message>
            <source>Veltrane could not create its sound engine (out of memory), so effects cannot start. Other apps play normally; restart Veltrane to try again.</source>
            <translation>Veltrane konnte seine Klang-Engine nicht erzeugen (kein Speicher mehr), daher können keine Effekte starten. Andere Apps spielen normal; starten Sie Veltrane neu, um es erneut zu versuchen.</translation>
        </message>
        <message>
            <source>Waiting for the PipeWire server…</source>
            <translation>Warten auf den PipeWire-Server …</translation>
        </message>
        <message>
            <source>Stopped · normal audio</source>
            <translation>Gestoppt · normales Audio</translation>
        </message>
        <message>
            <source>Login is off unless you enable it.</source>
            <translation>Der Start bei der Anmeldung ist aus, bis Sie ihn einschalten.</translation>
        </message>
        <message>
            <source>Not inspected</source>
            <translation>Nicht geprüft</translation>
        </message>
        <message>
            <source>Veltrane has no audio server connection, so effects cannot start.</source>
            <translation>Veltrane hat keine Verbindung zum Audioserver, daher können keine Effekte starten.</translation>
        </message>
    </context>
    <context>
        <name>EQPresetCatalogue</name>
        <message>
            <source>Bass &amp; Tone</source>
            <translation>Bass &amp; Klang</translation>
        </message>
        <message>
            <source>Bass Boost</source>
            <translation>Bassverstärkung</translation>
        </message>
        <message>
            <source>Deep Bass</source>
            <translation>Tiefbass</translation>
        </message>
        <message>
            <source>Tight Bass</source>
            <translation>Straffer Bass</translation>
        </message>
        <message>
            <source>Bass Reducer</source>
            <translation>Bassabsenkung</translation>
        </message>
        <message>
            <source>Warm</source>
            <translation>Warm</translation>
        </message>
        <message>
            <source>Bright</source>
            <translation>Brillant</translation>
        </message>
        <message>
            <source>Treble Softener</source>
            <translation>Sanfte Höhen</translation>
        </message>
        <message>
            <source>Midrange Focus</source>
            <translation>Mittenbetonung</translation>
        </message>
        <message>
            <source>Loudness Curve</source>
            <translation>Loudness-Kurve</translation>
        </message>
        <message>
            <source>Music Genres</source>
            <translation>Musikgenres</translation>
        </message>
        <message>
            <source>Pop</source>
            <translation>Pop</translation>
        </message>
        <message>
            <source>Country</source>
            <translation>Country</translation>
        </message>
        <message>
            <source>Hip-Hop</source>
            <translation>Hip-Hop</translation>
        </message>
        <message>
            <source>Rock</source>
            <translation>Rock</translation>
        </message>
        <message>
            <source>Metal</source>
            <translation>Metal</translation>
        </message>
        <message>
            <source>Jazz</source>
            <translation>Jazz</translation>
        </message>
        <message>
            <source>Classical</source>
            <translation>Klassik</translation>
        </message>
        <message>
            <source>Dance</source>
            <translation>Dance</translation>
        </message>
        <message>
            <source>House</source>
            <translation>House</translation>
        </message>
        <message>
            <source>Techno</source>
            <translation>Techno</translation>
        </message>
        <message>
            <source>Drum &amp; Bass</source>
            <translation>Drum &amp; Bass</translation>
        </message>
        <message>
            <source>Acoustic</source>
            <translation>Akustik</translation>
        </message>
        <message>
            <source>Folk</source>
            <translation>Folk</translation>
        </message>
        <message>
            <source>Reggae</source>
            <translation>Reggae</translation>
        </message>
        <message>
            <source>Blues</source>
            <translation>Blues</translation>
        </message>
        <message>
            <source>Soul</source>
            <translation>Soul</translation>
        </message>
        <message>
            <source>Gospel</source>
            <translation>Gospel</translation>
        </message>
        <message>
            <source>Afrobeats</source>
            <translation>Afrobeats</translation>
        </message>
        <message>
            <source>Amapiano</source>
            <translation>Amapiano</translation>
        </message>
        <message>
            <source>Latin</source>
            <translation>Latin</translation>
        </message>
        <message>
            <source>Ambient</source>
            <translation>Ambient</translation>
        </message>
        <message>
            <source>Lo-Fi</source>
            <translation>Lo-Fi</translation>
        </message>
        <message>
            <source>Disco</source>
            <translation>Disco</translation>
        </message>
        <message>
            <source>Voice &amp; Screen</source>
            <translation>Stimme &amp; Bild</translation>
        </message>
        <message>
            <source>Spoken Word</source>
            <translation>Gesprochenes Wort</translation>
        </message>
        <message>
            <source>Podcast</source>
            <translation>Podcast</translation>
        </message>
        <message>
            <source>Dialogue Clarity</source>
            <translation>Klare Dialoge</translation>
        </message>
        <message>
            <source>Audiobook</source>
            <translation>Hörbuch</translation>
        </message>
        <message>
            <source>Cinema</source>
            <translation>Kino</translation>
        </message>
        <message>
            <source>Gaming</source>
            <translation>Gaming</translation>
        </message>
        <message>
            <source>Late Night EQ</source>
            <translation>Nacht-EQ</translation>
        </message>
        <message>
            <source>Flat</source>
            <translation>Linear</translation>
        </message>
        <message>
            <source>Custom</source>
            <translation>Eigene</translation>
        </message>
        <message>
            <source>R&amp;B</source>
            <translation>R&amp;B</translation>
        </message>
    </context>
    <context>
        <name>EQPresetMenu</name>
        <message>
            <source>EQ preset</source>
            <translation>EQ-Voreinstellung</translation>
        </message>
    </context>
    <context>
        <name>EffectsPanel</name>
        <message>
            <source>%1 kilohertz</source>
            <translation>%1 Kilohertz</translation>
        </message>
        <message>
            <source>%1 hertz</source>
            <translation>%1 Hertz</translation>
        </message>
        <message>
            <source>Equalizer</source>
            <translation>Equalizer</translation>
        </message>
        <message>
            <source>In</source>
            <translation>Eingang</translation>
        </message>
        <message>
            <source>In signal</source>
            <translation>Eingangssignal</translation>
        </message>
        <message>
            <source>Out</source>
            <translation>Ausgang</translation>
        </message>
        <message>
            <source>Out signal</source>
            <translation>Ausgangssignal</translation>
        </message>
        <message>
            <source>Soundstage</source>
            <translation>Klangbühne</translation>
        </message>
        <message>
            <source>Room</source>
            <translation>Raum</translation>
        </message>
        <message>
            <source>3D Surround</source>
            <translation>3D-Surround</translation>
        </message>
        <message>
            <source>4D Motion</source>
            <translation>4D-Bewegung</translation>
        </message>
    </context>
    <context>
        <name>CorrectionSheet</name>
        <message>
            <source>A headphone correction, fitted to the ten equalizer bands.</source>
            <translation>Eine Kopfhörer-Korrektur, an die zehn Equalizer-Bänder angepasst.</translation>
        </message>
        <message>
            <source>Target and fitted curves</source>
            <translation>Ziel- und angepasste Kurve</translation>
        </message>
        <message>
            <source>Target</source>
            <translation>Ziel</translation>
        </message>
        <message>
            <source>Fitted</source>
            <translation>Angepasst</translation>
        </message>
        <message>
            <source>Largest error %1 · mean error %2</source>
            <translation>Größter Fehler %1 · mittlerer Fehler %2</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Save as Profile</source>
            <translation>Als Profil sichern</translation>
        </message>
    </context>
    <context>
        <name>EqualiserCurve</name>
        <message>
            <source>Equaliser curve, from %1 to %2 dB</source>
            <translation>Equalizer-Kurve, von %1 bis %2 dB</translation>
        </message>
    </context>
    <context>
        <name>MainView</name>
        <message>
            <source>Quit Veltrane</source>
            <translation>Veltrane beenden</translation>
        </message>
        <message>
            <source>Veltrane</source>
            <translation>Veltrane</translation>
        </message>
    </context>
    <context>
        <name>PlaybackBar</name>
        <message>
            <source>Now Playing</source>
            <translation>Aktuelle Wiedergabe</translation>
        </message>
        <message>
            <source>Previous track</source>
            <translation>Vorheriger Titel</translation>
        </message>
        <message>
            <source>Pause</source>
            <translation>Pause</translation>
        </message>
        <message>
            <source>Play</source>
            <translation>Abspielen</translation>
        </message>
        <message>
            <source>Next track</source>
            <translation>Nächster Titel</translation>
        </message>
        <message>
            <source>Stop playback</source>
            <translation>Wiedergabe stoppen</translation>
        </message>
        <message>
            <source>Playback position</source>
            <translation>Wiedergabeposition</translation>
        </message>
    </context>
    <context>
        <name>PlaylistView</name>
        <message>
            <source>Playlist</source>
            <translation>Wiedergabeliste</translation>
        </message>
        <message>
            <source>Your local music, in listening order.</source>
            <translation>Ihre lokale Musik, in Hörreihenfolge.</translation>
        </message>
        <message>
            <source>Add Files</source>
            <translation>Dateien hinzufügen</translation>
        </message>
        <message>
            <source>Play All</source>
            <translation>Alle abspielen</translation>
        </message>
        <message numerus="yes">
            <source>%n tracks</source>
            <translation>
                <numerusform>%n Titel</numerusform>
                <numerusform>%n Titel</numerusform>
            </translation>
        </message>
        <message>
            <source>Your playlist is empty</source>
            <translation>Ihre Wiedergabeliste ist leer</translation>
        </message>
        <message>
            <source>Add audio files to start a playlist.</source>
            <translation>Fügen Sie Audiodateien hinzu, um eine Wiedergabeliste zu beginnen.</translation>
        </message>
        <message>
            <source>Play %1</source>
            <translation>%1 abspielen</translation>
        </message>
        <message>
            <source>Track options</source>
            <translation>Titeloptionen</translation>
        </message>
        <message>
            <source>Move Up</source>
            <translation>Nach oben</translation>
        </message>
        <message>
            <source>Move Down</source>
            <translation>Nach unten</translation>
        </message>
        <message>
            <source>Remove from Playlist</source>
            <translation>Aus Wiedergabeliste entfernen</translation>
        </message>
    </context>
    <context>
        <name>RadioView</name>
        <message>
            <source>Radio</source>
            <translation>Radio</translation>
        </message>
        <message>
            <source>Browse live stations or open your own stream.</source>
            <translation>Live-Sender durchsuchen oder einen eigenen Stream öffnen.</translation>
        </message>
        <message>
            <source>Open a stream</source>
            <translation>Stream öffnen</translation>
        </message>
        <message>
            <source>Direct HTTPS audio or HLS URL</source>
            <translation>Direkte HTTPS-Audio- oder HLS-URL</translation>
        </message>
        <message>
            <source>Play Stream</source>
            <translation>Stream abspielen</translation>
        </message>
    </context>
    <context>
        <name>ReleaseMenu</name>
        <message>
            <source>Updates and feedback</source>
            <translation>Updates und Feedback</translation>
        </message>
        <message>
            <source>Veltrane Help</source>
            <translation>Veltrane-Hilfe</translation>
        </message>
        <message>
            <source>Check for Updates…</source>
            <translation>Nach Updates suchen …</translation>
        </message>
        <message>
            <source>Check for Updates Automatically</source>
            <translation>Automatisch nach Updates suchen</translation>
        </message>
        <message>
            <source>Install Updates Automatically</source>
            <translation>Updates automatisch installieren</translation>
        </message>
        <message>
            <source>Send Feedback…</source>
            <translation>Feedback senden …</translation>
        </message>
    </context>
    <context>
        <name>RoomPicker</name>
        <message>
            <source>Dry</source>
            <translation>Trocken</translation>
        </message>
        <message>
            <source>Studio</source>
            <translation>Studio</translation>
        </message>
        <message>
            <source>Lounge</source>
            <translation>Lounge</translation>
        </message>
        <message>
            <source>Hall</source>
            <translation>Halle</translation>
        </message>
        <message>
            <source>Empty Room</source>
            <translation>Leerer Raum</translation>
        </message>
        <message>
            <source>Room</source>
            <translation>Raum</translation>
        </message>
    </context>
    <context>
        <name>RouteMenu</name>
        <message>
            <source>Stop effects and restore audio</source>
            <translation>Effekte stoppen und Audio wiederherstellen</translation>
        </message>
        <message>
            <source>Start effects</source>
            <translation>Effekte starten</translation>
        </message>
        <message>
            <source>Amplification</source>
            <translation>Verstärkung</translation>
        </message>
        <message>
            <source>Equalizer</source>
            <translation>Equalizer</translation>
        </message>
        <message>
            <source>Room</source>
            <translation>Raum</translation>
        </message>
        <message>
            <source>3D Surround</source>
            <translation>3D-Surround</translation>
        </message>
        <message>
            <source>4D Motion</source>
            <translation>4D-Bewegung</translation>
        </message>
        <message>
            <source>Output</source>
            <translation>Ausgabe</translation>
        </message>
        <message>
            <source>Open Studio</source>
            <translation>Studio öffnen</translation>
        </message>
        <message>
            <source>Quit Veltrane</source>
            <translation>Veltrane beenden</translation>
        </message>
    </context>
    <context>
        <name>SettingsPage</name>
        <message>
            <source>Settings</source>
            <translation>Einstellungen</translation>
        </message>
        <message>
            <source>Choose how Veltrane starts.</source>
            <translation>Legen Sie fest, wie Veltrane startet.</translation>
        </message>
        <message>
            <source>Disable launch at login</source>
            <translation>Start bei Anmeldung ausschalten</translation>
        </message>
        <message>
            <source>Enable launch at login</source>
            <translation>Start bei Anmeldung einschalten</translation>
        </message>
        <message>
            <source>Login preference updated. Sound effects start automatically when Veltrane launches.</source>
            <translation>Anmeldeeinstellung aktualisiert. Die Klangeffekte starten automatisch, wenn Veltrane startet.</translation>
        </message>
        <message>
            <source>Keep effects on when the output changes</source>
            <translation>Effekte bei Wechsel der Ausgabe eingeschaltet lassen</translation>
        </message>
        <message>
            <source>Veltrane starts its effects again on the new output, with the profile assigned to it.</source>
            <translation>Veltrane startet die Effekte auf der neuen Ausgabe erneut, mit dem ihr zugewiesenen Profil.</translation>
        </message>
        <message>
            <source>Player audio goes directly to your output. Sound Studio processes audio from other apps.</source>
            <translation>Das Audio des Players geht direkt an Ihre Ausgabe. Das Klangstudio bearbeitet das Audio anderer Apps.</translation>
        </message>
    </context>
    <context>
        <name>SoundProfileLibrary</name>
        <message>
            <source>Couldn’t import “%1”: %2.</source>
            <translation>„%1“ konnte nicht importiert werden: %2.</translation>
        </message>
        <message>
            <source>Saved %1.</source>
            <translation>%1 gespeichert.</translation>
        </message>
        <message>
            <source>Will use %1 when effects start on this output.</source>
            <translation>%1 wird verwendet, wenn die Effekte auf dieser Ausgabe starten.</translation>
        </message>
        <message>
            <source>Output assignment cleared.</source>
            <translation>Zuweisung zur Ausgabe aufgehoben.</translation>
        </message>
        <message>
            <source>Removed %1.</source>
            <translation>%1 entfernt.</translation>
        </message>
        <message>
            <source>Exported %1.</source>
            <translation>%1 exportiert.</translation>
        </message>
        <message>
            <source>Couldn’t save the profile file.</source>
            <translation>Die Profildatei konnte nicht gespeichert werden.</translation>
        </message>
    </context>
    <context>
        <name>SoundProfilePanel</name>
        <message>
            <source>Sound Profiles</source>
            <translation>Klangprofile</translation>
        </message>
        <message>
            <source>Profile name</source>
            <translation>Profilname</translation>
        </message>
        <message>
            <source>Save Current</source>
            <translation>Aktuelle speichern</translation>
        </message>
        <message>
            <source>Import…</source>
            <translation>Importieren …</translation>
        </message>
        <message>
            <source>Apply</source>
            <translation>Anwenden</translation>
        </message>
        <message>
            <source>Options for %1</source>
            <translation>Optionen für %1</translation>
        </message>
        <message>
            <source>Use for %1</source>
            <translation>Für %1 verwenden</translation>
        </message>
        <message>
            <source>Export…</source>
            <translation>Exportieren …</translation>
        </message>
        <message>
            <source>Remove Profile</source>
            <translation>Profil entfernen</translation>
        </message>
        <message>
            <source>On this output: %1</source>
            <translation>Auf dieser Ausgabe: %1</translation>
        </message>
        <message>
            <source>Clear Assignment</source>
            <translation>Zuweisung aufheben</translation>
        </message>
        <message>
            <source>A/B Comparison</source>
            <translation>A/B-Vergleich</translation>
        </message>
        <message>
            <source>Capture A</source>
            <translation>A festhalten</translation>
        </message>
        <message>
            <source>Listen to A</source>
            <translation>A anhören</translation>
        </message>
        <message>
            <source>Capture B</source>
            <translation>B festhalten</translation>
        </message>
        <message>
            <source>Listen to B</source>
            <translation>B anhören</translation>
        </message>
        <message>
            <source>A and B recall the captured settings, including their amplification.</source>
            <translation>A und B rufen die festgehaltenen Einstellungen ab, einschließlich ihrer Verstärkung.</translation>
        </message>
    </context>
    <context>
        <name>SoundStudio</name>
        <message>
            <source>VELTRANE STUDIO</source>
            <translation>VELTRANE STUDIO</translation>
        </message>
        <message>
            <source>Sound mixer</source>
            <translation>Klangmischer</translation>
        </message>
        <message>
            <source>Live</source>
            <translation>Live</translation>
        </message>
        <message>
            <source>Listening</source>
            <translation>Hört zu</translation>
        </message>
        <message>
            <source>Stopped</source>
            <translation>Gestoppt</translation>
        </message>
        <message>
            <source>Restore Audio</source>
            <translation>Audio wiederherstellen</translation>
        </message>
        <message>
            <source>Start Effects</source>
            <translation>Effekte starten</translation>
        </message>
        <message>
            <source>Amplification</source>
            <translation>Verstärkung</translation>
        </message>
        <message>
            <source>Saved profiles and A/B</source>
            <translation>Gespeicherte Profile und A/B</translation>
        </message>
        <message>
            <source>Signal diagnostics</source>
            <translation>Signaldiagnose</translation>
        </message>
        <message numerus="yes">
            <source>%1 Hz · %n channels</source>
            <translation>
                <numerusform>%1 Hz · %n Kanal</numerusform>
                <numerusform>%1 Hz · %n Kanäle</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n callbacks</source>
            <translation>
                <numerusform>%n Callback</numerusform>
                <numerusform>%n Callbacks</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n short buffers</source>
            <translation>
                <numerusform>%n kurzer Puffer</numerusform>
                <numerusform>%n kurze Puffer</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n overloads</source>
            <translation>
                <numerusform>%n Überlastung</numerusform>
                <numerusform>%n Überlastungen</numerusform>
            </translation>
        </message>
        <message>
            <source>CPU %1%</source>
            <translation>CPU %1 %</translation>
        </message>
    </context>
    <context>
        <name>StationDirectory</name>
        <message>
            <source>Search by name, country, or genre, or browse popular stations.</source>
            <translation>Nach Name, Land oder Genre suchen oder beliebte Sender durchstöbern.</translation>
        </message>
        <message>
            <source>Enter a country name or a two-letter code, such as China or CN.</source>
            <translation>Geben Sie einen Ländernamen oder einen Code aus zwei Buchstaben ein, etwa China oder CN.</translation>
        </message>
        <message>
            <source>No HTTPS stations in this page. Try another filter or Load More if available.</source>
            <translation>Keine HTTPS-Sender auf dieser Seite. Versuchen Sie einen anderen Filter oder „Mehr laden“, falls verfügbar.</translation>
        </message>
        <message>
            <source>The directory is unavailable. Showing saved results.</source>
            <translation>Das Verzeichnis ist nicht erreichbar. Gespeicherte Ergebnisse werden angezeigt.</translation>
        </message>
        <message>
            <source>The directory is unavailable. Try again in a moment.</source>
            <translation>Das Verzeichnis ist nicht erreichbar. Versuchen Sie es gleich noch einmal.</translation>
        </message>
        <message numerus="yes">
            <source>%n saved stations</source>
            <translation>
                <numerusform>%n gespeicherter Sender</numerusform>
                <numerusform>%n gespeicherte Sender</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n stations loaded</source>
            <translation>
                <numerusform>%n Sender geladen</numerusform>
                <numerusform>%n Sender geladen</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>StationDirectoryPanel</name>
        <message>
            <source>Station Directory</source>
            <translation>Senderverzeichnis</translation>
        </message>
        <message>
            <source>Popular Stations</source>
            <translation>Beliebte Sender</translation>
        </message>
        <message>
            <source>Station name</source>
            <translation>Sendername</translation>
        </message>
        <message>
            <source>Country</source>
            <translation>Land</translation>
        </message>
        <message>
            <source>Genre</source>
            <translation>Genre</translation>
        </message>
        <message>
            <source>Search</source>
            <translation>Suchen</translation>
        </message>
        <message>
            <source>Load More</source>
            <translation>Mehr laden</translation>
        </message>
    </context>
    <context>
        <name>VeltraneHelp</name>
        <message>
            <source>Get started</source>
            <translation>Erste Schritte</translation>
        </message>
        <message>
            <source>Veltrane starts from the system tray. Click the waveform icon to open its controls or choose Open Studio for the full mixer.</source>
            <translation>Veltrane startet im Systembereich der Kontrollleiste. Klicken Sie auf das Wellenform-Symbol, um die Bedienelemente zu öffnen, oder wählen Sie „Studio öffnen“ für den vollständigen Mixer.</translation>
        </message>
        <message>
            <source>Play audio in another app. When Sound Studio shows Live, adjust Amplification, choose an EQ preset, or try 3D Surround. Use Restore Audio to return to normal playback.</source>
            <translation>Spielen Sie Audio in einer anderen App ab. Sobald das Klangstudio „Live“ zeigt, passen Sie die Verstärkung an, wählen eine EQ-Voreinstellung oder probieren 3D-Surround aus. Mit „Audio wiederherstellen“ kehren Sie zur normalen Wiedergabe zurück.</translation>
        </message>
        <message>
            <source>If the sound doesn’t change</source>
            <translation>Wenn sich der Klang nicht ändert</translation>
        </message>
        <message>
            <source>Check that your other app is playing and Sound Studio shows Live. Veltrane captures system audio through PipeWire; a sandboxed Veltrane needs access to it. You can see what plays where with wpctl status.</source>
            <translation>Prüfen Sie, ob die andere App wiedergibt und das Klangstudio „Live“ zeigt. Veltrane nimmt das Systemaudio über PipeWire auf; ein Veltrane in einer Sandbox braucht Zugriff darauf. Was wo spielt, zeigt wpctl status.</translation>
        </message>
        <message>
            <source>After changing speakers or headphones, check the output shown in Sound Studio. If effects stopped, choose Start Effects again. The built-in playlist and radio player use normal output.</source>
            <translation>Prüfen Sie nach einem Wechsel von Lautsprechern oder Kopfhörern die im Klangstudio angezeigte Ausgabe. Wurden die Effekte gestoppt, wählen Sie erneut „Effekte starten“. Die eingebaute Wiedergabeliste und das Radio nutzen die normale Ausgabe.</translation>
        </message>
        <message>
            <source>Playlist and radio</source>
            <translation>Wiedergabeliste und Radio</translation>
        </message>
        <message>
            <source>Choose Playlist → Add Files to queue local audio. In Radio, browse popular stations or search by name, country, or genre. You can also paste a direct HTTPS audio or HLS URL.</source>
            <translation>Wählen Sie Wiedergabeliste → Dateien hinzufügen, um lokales Audio einzureihen. Unter Radio durchstöbern Sie beliebte Sender oder suchen nach Name, Land oder Genre. Sie können auch eine direkte HTTPS-Audio- oder HLS-URL einfügen.</translation>
        </message>
        <message>
            <source>Privacy</source>
            <translation>Datenschutz</translation>
        </message>
        <message>
            <source>Veltrane processes captured audio on your computer. It does not save or upload captured audio. Playlist references, radio results, and sound profiles are stored locally.</source>
            <translation>Veltrane bearbeitet das aufgenommene Audio auf Ihrem Computer. Es speichert es weder noch lädt es hoch. Verweise der Wiedergabeliste, Radio-Ergebnisse und Klangprofile werden lokal gespeichert.</translation>
        </message>
        <message>
            <source>Radio searches go to Radio Browser. Playing a stream connects to the broadcaster. A configured release checks its update feed, and Send Feedback opens the support page.</source>
            <translation>Radio-Suchen gehen an Radio Browser. Beim Abspielen eines Streams verbindet sich Veltrane mit dem Sender. Eine eingerichtete Version prüft ihren Update-Feed, und „Feedback senden“ öffnet die Support-Seite.</translation>
        </message>
        <message>
            <source>Updates and feedback</source>
            <translation>Updates und Feedback</translation>
        </message>
        <message>
            <source>When reporting a problem, include your Linux distribution and version, output device, and steps to reproduce it.</source>
            <translation>Geben Sie bei einer Fehlermeldung Ihre Linux-Distribution und -Version, das Ausgabegerät und die Schritte zum Nachvollziehen an.</translation>
        </message>
        <message>
            <source>Veltrane Help</source>
            <translation>Veltrane-Hilfe</translation>
        </message>
        <message>
            <source>Set up your sound, find stations, and get support.</source>
            <translation>Klang einrichten, Sender finden und Hilfe erhalten.</translation>
        </message>
        <message>
            <source>Open the tray panel and choose the ellipsis for Check for Updates or Send Feedback. Unconfigured beta builds offer a copyable feedback template; updates come with your distribution's packages.</source>
            <translation>Öffnen Sie das Panel im Systembereich und wählen Sie die drei Punkte für „Nach Updates suchen“ oder „Feedback senden“. Nicht eingerichtete Beta-Versionen bieten eine kopierbare Feedback-Vorlage; Updates kommen mit den Paketen Ihrer Distribution.</translation>
        </message>
    </context>
    <context>
        <name>WorkspacePage</name>
        <message>
            <source>Sound Studio</source>
            <translation>Klangstudio</translation>
        </message>
        <message>
            <source>Playlist</source>
            <translation>Wiedergabeliste</translation>
        </message>
        <message>
            <source>Radio</source>
            <translation>Radio</translation>
        </message>
        <message>
            <source>Settings</source>
            <translation>Einstellungen</translation>
        </message>
        <message>
            <source>Help</source>
            <translation>Hilfe</translation>
        </message>
        <message>
            <source>Applications</source>
            <translation>Anwendungen</translation>
        </message>
    </context>
    <context>
        <name>veltrane::PanelWindow</name>
        <message>
            <source>Veltrane Controls</source>
            <translation>Veltrane-Bedienfeld</translation>
        </message>
    </context>
    <context>
        <name>veltrane::ReleaseServices</name>
        <message>
            <source>Already checking for updates</source>
            <translation>Es wird bereits nach Updates gesucht</translation>
        </message>
        <message>
            <source>Veltrane will show what it finds when the check is done.</source>
            <translation>Veltrane zeigt das Ergebnis, sobald die Prüfung fertig ist.</translation>
        </message>
        <message>
            <source>Veltrane %1 is available</source>
            <translation>Veltrane %1 ist verfügbar</translation>
        </message>
        <message>
            <source>

Update opens the new build’s download. Quit Veltrane before replacing the app.</source>
            <translation>

„Aktualisieren“ öffnet den Download der neuen Version. Beenden Sie Veltrane, bevor Sie die App ersetzen.</translation>
        </message>
        <message>
            <source>Update</source>
            <translation>Aktualisieren</translation>
        </message>
        <message>
            <source>More Info</source>
            <translation>Mehr erfahren</translation>
        </message>
        <message>
            <source>Later</source>
            <translation>Später</translation>
        </message>
        <message>
            <source>You’re up to date</source>
            <translation>Veltrane ist aktuell</translation>
        </message>
        <message>
            <source>You have the latest published Veltrane build.</source>
            <translation>Sie haben die neueste veröffentlichte Version von Veltrane.</translation>
        </message>
        <message>
            <source>Couldn’t check for updates</source>
            <translation>Suche nach Updates fehlgeschlagen</translation>
        </message>
        <message>
            <source>Check your connection and try again later.</source>
            <translation>Prüfen Sie Ihre Verbindung und versuchen Sie es später erneut.</translation>
        </message>
        <message>
            <source>Copy a feedback template</source>
            <translation>Feedback-Vorlage kopieren</translation>
        </message>
        <message>
            <source>Copy the template and send it to the person who shared this test build.</source>
            <translation>Kopieren Sie die Vorlage und senden Sie sie an die Person, die diese Testversion weitergegeben hat.</translation>
        </message>
        <message>
            <source>Copy Template</source>
            <translation>Vorlage kopieren</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Couldn’t save the update setting</source>
            <translation>Die Update-Einstellung konnte nicht gespeichert werden</translation>
        </message>
        <message>
            <source>Couldn’t save the update setting: %1.</source>
            <translation>Die Update-Einstellung konnte nicht gespeichert werden: %1.</translation>
        </message>
    </context>
    <context>
        <name>veltrane::TrayApplication</name>
        <message>
            <source>Show Controls</source>
            <translation>Bedienfeld zeigen</translation>
        </message>
        <message>
            <source>Open Studio</source>
            <translation>Studio öffnen</translation>
        </message>
        <message>
            <source>Quit Veltrane</source>
            <translation>Veltrane beenden</translation>
        </message>
        <message>
            <source>Veltrane keeps running</source>
            <translation>Veltrane läuft weiter</translation>
        </message>
        <message>
            <source>Effects stay on. Open Veltrane again to show its window, or quit it from the studio window's menu.</source>
            <translation>Die Effekte bleiben an. Öffnen Sie Veltrane erneut, um sein Fenster zu zeigen, oder beenden Sie es über das Menü des Studiofensters.</translation>
        </message>
    </context>
</TS>
