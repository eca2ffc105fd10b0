<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
    <context>
        <name>AmplificationSlider</name>
        <message>
            <source>Amplification</source>
            <translation>Amplification</translation>
        </message>
    </context>
    <context>
        <name>ApplicationsPage</name>
        <message>
            <source>Applications</source>
            <translation>Applications</translation>
        </message>
        <message>
            <source>Choose which applications Veltrane processes.</source>
            <translation>Choisissez les applications que Veltrane traite.</translation>
        </message>
        <message>
            <source>Every application except those switched off</source>
            <translation>Toutes les applications sauf celles désactivées</translation>
        </message>
        <message>
            <source>Only the applications switched on</source>
            <translation>Seulement les applications activées</translation>
        </message>
        <message>
            <source>No application is playing.</source>
            <translation>Aucune application ne joue de son.</translation>
        </message>
        <message>
            <source>Playing</source>
            <translation>Lecture</translation>
        </message>
        <message>
            <source>Not playing</source>
            <translation>Silencieuse</translation>
        </message>
        <message>
            <source>Process</source>
            <translation>Traiter</translation>
        </message>
        <message>
            <source>Process %1</source>
            <translation>Traiter %1</translation>
        </message>
        <message>
            <source>Options for %1</source>
            <translation>Options de %1</translation>
        </message>
        <message>
            <source>Forget</source>
            <translation>Oublier</translation>
        </message>
    </context>
    <context>
        <name>AudioPlayer</name>
        <message>
            <source>Choose a file or enter a stream URL</source>
            <translation>Choisissez un fichier ou saisissez l’URL d’un flux</translation>
        </message>
        <message>
            <source>Ready</source>
            <translation>Prêt</translation>
        </message>
        <message>
            <source>Opening audio…</source>
            <translation>Ouverture de l’audio…</translation>
        </message>
        <message>
            <source>Buffering…</source>
            <translation>Mise en mémoire tampon…</translation>
        </message>
        <message>
            <source>Playing</source>
            <translation>Lecture</translation>
        </message>
        <message>
            <source>Paused</source>
            <translation>En pause</translation>
        </message>
        <message>
            <source>Finished</source>
            <translation>Terminé</translation>
        </message>
        <message>
            <source>Unable to play this source. Check the format or stream URL.</source>
            <translation>Impossible de lire cette source. Vérifiez le format ou l’URL du flux.</translation>
        </message>
        <message>
            <source>Playback ended because the source became unavailable.</source>
            <translation>La lecture s’est arrêtée, car la source n’est plus disponible.</translation>
        </message>
        <message>
            <source>Enter a direct HTTPS audio or HLS stream URL.</source>
            <translation>Saisissez l’URL directe d’un flux audio HTTPS ou HLS.</translation>
        </message>
    </context>
    <context>
        <name>AudioRoute</name>
        <message>
            <source>Starting unmuted capture…</source>
            <translation>Démarrage de la capture sans coupure du son…</translation>
        </message>
        <message>
            <source>Waiting for audio</source>
            <translation>En attente d’audio</translation>
        </message>
        <message>
            <source>Monitoring · normal audio</source>
            <translation>Surveillance · son normal</translation>
        </message>
        <message>
            <source>Stopping · cleanup requested</source>
            <translation>Arrêt · nettoyage demandé</translation>
        </message>
        <message>
            <source>Cleanup incomplete · retry Stop</source>
            <translation>Nettoyage incomplet · réessayez Arrêter</translation>
        </message>
        <message>
            <source>Stopped · route unavailable</source>
            <translation>Arrêté · chaîne audio indisponible</translation>
        </message>
        <message>
            <source>Stopped for sleep; restart after wake</source>
            <translation>Arrêté pour la mise en veille ; relancez au réveil</translation>
        </message>
        <message>
            <source>Could not start sound effects</source>
            <translation>Impossible de démarrer les effets sonores</translation>
        </message>
        <message>
            <source>Passthrough · effects active</source>
            <translation>Passthrough · effets actifs</translation>
        </message>
        <message>
            <source>Bypass passthrough · effects off</source>
            <translation>Passthrough en bypass · effets désactivés</translation>
        </message>
        <message>
            <source>Stopped · engine unavailable</source>
            <translation>Arrêté · moteur audio indisponible</translation>
        </message>
        <message>
            <source>Stopped · Output or format changed</source>
            <translation>Arrêté · Sortie ou format modifié</translation>
        </message>
        <message>
            <source>Stopped · Output unavailable</source>
            <translation>Arrêté · Sortie indisponible</translation>
        </message>
        <message>
            <source>Start monitoring to check the route. All effects are bypassed.</source>
            <translation>Lancez la surveillance pour vérifier la chaîne audio. Tous les effets sont contournés.</translation>
        </message>
        <message>
            <source>PipeWire setup runs separately from the interface. Original playback remains unmuted.</source>
            <translation>La configuration de PipeWire s’exécute à part de l’interface. La lecture d’origine reste audible.</translation>
        </message>
        <message>
            <source>PipeWire startup is still pending. Audio remains unmuted. Stop requests cleanup when the system call returns.</source>
            <translation>Le démarrage de PipeWire est toujours en attente. Le son reste audible. Arrêter demande le nettoyage au retour de l’appel système.</translation>
        </message>
        <message>
            <source>Play audio in another app. Effects will turn on when Veltrane detects it.</source>
            <translation>Lancez de l’audio dans une autre application. Les effets s’activent dès que Veltrane le détecte.</translation>
        </message>
        <message>
            <source>Original playback stays audible. Enable passthrough after real input appears.</source>
            <translation>La lecture d’origine reste audible. Activez le passthrough lorsqu’un vrai signal d’entrée apparaît.</translation>
        </message>
        <message>
            <source>Tap released; default output, device volume and device mute were not changed.</source>
            <translation>Capture libérée ; la sortie par défaut, le volume et la coupure du son de l’appareil n’ont pas été modifiés.</translation>
        </message>
        <message>
            <source>Your selected effects are applied to system audio.</source>
            <translation>Les effets choisis sont appliqués au son du système.</translation>
        </message>
        <message>
            <source>Input is copied unchanged after the brief transition.</source>
            <translation>Après la brève transition, l’entrée est recopiée sans modification.</translation>
        </message>
        <message>
            <source>Computer woke. Inspect the output, then start monitoring again.</source>
            <translation>L’ordinateur est sorti de veille. Vérifiez la sortie, puis relancez la surveillance.</translation>
        </message>
        <message>
            <source>Veltrane could not create its sound engine (out of memory), so effects cannot start. Other apps play normally; restart Veltrane to try again.</source>
            <translation>Veltrane n’a pas pu créer son moteur audio (mémoire insuffisante) : les effets ne peuvent pas démarrer. Les autres applications jouent normalement ; relancez Veltrane pour réessayer.</translation>
        </message>
        <message>
            <source>Waiting for the PipeWire server…</source>
            <translation>En attente du serveur PipeWire…</translation>
        </message>
        <message>
            <source>Stopped · normal audio</source>
            <translation>Arrêté · son normal</translation>
        </message>
        <message>
            <source>Login is off unless you enable it.</source>
            <translation>Le lancement à l’ouverture de session reste désactivé tant que vous ne l’activez pas.</translation>
        </message>
        <message>
            <source>Not inspected</source>
            <translation>Non inspectée</translation>
        </message>
        <message>
            <source>Veltrane has no audio server connection, so effects cannot start.</source>
            <translation>Veltrane n’est pas connecté au serveur audio : les effets ne peuvent pas démarrer.</translation>
        </message>
    </context>
    <context>
        <name>EQPresetCatalogue</name>
        <message>
            <source>Bass &amp; Tone</source>
            <translation>Basses &amp; timbre</translation>
        </message>
        <message>
            <source>Bass Boost</source>
            <translation>Renfort des basses</translation>
        </message>
        <message>
            <source>Deep Bass</source>
            <translation>Basses profondes</translation>
        </message>
        <message>
            <source>Tight Bass</source>
            <translation>Basses serrées</translation>
        </message>
        <message>
            <source>Bass Reducer</source>
            <translation>Réduction des basses</translation>
        </message>
        <message>
            <source>Warm</source>
            <translation>Chaleureux</translation>
        </message>
        <message>
            <source>Bright</source>
            <translation>Brillant</translation>
        </message>
        <message>
            <source>Treble Softener</source>
            <translation>Aigus adoucis</translation>
        </message>
        <message>
            <source>Midrange Focus</source>
            <translation>Médiums en avant</translation>
        </message>
        <message>
            <source>Loudness Curve</source>
            <translation>Courbe loudness</translation>
        </message>
        <message>
            <source>Music Genres</source>
            <translation>Genres musicaux</translation>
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
            <translation>Hip-hop</translation>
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
            <translation>Classique</translation>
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
            <translation>Acoustique</translation>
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
            <translation>Latino</translation>
        </message>
        <message>
            <source>Ambient</source>
            <translation>Ambient</translation>
        </message>
        <message>
            <source>Lo-Fi</source>
            <translation>Lo-fi</translation>
        </message>
        <message>
            <source>Disco</source>
            <translation>Disco</translation>
        </message>
        <message>
            <source>Voice &amp; Screen</source>
            <translation>Voix &amp; écran</translation>
        </message>
        <message>
            <source>Spoken Word</source>
            <translation>Texte parlé</translation>
        </message>
        <message>
            <source>Podcast</source>
            <translation>Podcast</translation>
        </message>
        <message>
            <source>Dialogue Clarity</source>
            <translation>Dialogues clairs</translation>
        </message>
        <message>
            <source>Audiobook</source>
            <translation>Livre audio</translation>
        </message>
        <message>
            <source>Cinema</source>
            <translation>Cinéma</translation>
        </message>
        <message>
            <source>Gaming</source>
            <translation>Jeu vidéo</translation>
        </message>
        <message>
            <source>Late Night EQ</source>
            <translation>EQ de nuit</translation>
        </message>
        <message>
            <source>Flat</source>
            <translation>Plat</translation>
        </message>
        <message>
            <source>Custom</source>
            <translation>Personnalisé</translation>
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
            <translation>Préréglage d’égaliseur</translation>
        </message>
    </context>
    <context>
        <name>EffectsPanel</name>
        <message>
            <source>%1 kilohertz</source>
            <translation>%1 kilohertz</translation>
        </message>
        <message>
            <source>%1 hertz</source>
            <translation>%1 hertz</translation>
        </message>
        <message>
            <source>Equalizer</source>
            <translation>Égaliseur</translation>
        </message>
        <message>
            <source>In</source>
            <translation>Entrée</translation>
        </message>
        <message>
            <source>In signal</source>
            <translation>Signal d’entrée</translation>
        </message>
        <message>
            <source>Out</source>
            <translation>Sortie</translation>
        </message>
        <message>
            <source>Out signal</source>
            <translation>Signal de sortie</translation>
        </message>
        <message>
            <source>Soundstage</source>
            <translation>Scène sonore</translation>
        </message>
        <message>
            <source>Room</source>
            <translation>Pièce</translation>
        </message>
        <message>
            <source>3D Surround</source>
            <translation>Surround 3D</translation>
        </message>
        <message>
            <source>4D Motion</source>
            <translation>Mouvement 4D</translation>
        </message>
    </context>
    <context>
        <name>CorrectionSheet</name>
        <message>
            <source>A headphone correction, fitted to the ten equalizer bands.</source>
            <translation>Une correction de casque, ajustée aux dix bandes de l’égaliseur.</translation>
        </message>
        <message>
            <source>Target and fitted curves</source>
            <translation>Courbes cible et ajustée</translation>
        </message>
        <message>
            <source>Target</source>
            <translation>Cible</translation>
        </message>
        <message>
            <source>Fitted</source>
            <translation>Ajustée</translation>
        </message>
        <message>
            <source>Largest error %1 · mean error %2</source>
            <translation>Plus grand écart %1 · écart moyen %2</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Annuler</translation>
        </message>
        <message>
            <source>Save as Profile</source>
            <translation>Enregistrer comme profil</translation>
        </message>
    </context>
    <context>
        <name>EqualiserCurve</name>
        <message>
            <source>Equaliser curve, from %1 to %2 dB</source>
            <translation>Courbe de l’égaliseur, de %1 à %2 dB</translation>
        </message>
    </context>
    <context>
        <name>MainView</name>
        <message>
            <source>Quit Veltrane</source>
            <translation>Quitter Veltrane</translation>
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
            <translation>Lecture en cours</translation>
        </message>
        <message>
            <source>Previous track</source>
            <translation>Piste précédente</translation>
        </message>
        <message>
            <source>Pause</source>
            <translation>Pause</translation>
        </message>
        <message>
            <source>Play</source>
            <translation>Lire</translation>
        </message>
        <message>
            <source>Next track</source>
            <translation>Piste suivante</translation>
        </message>
        <message>
            <source>Stop playback</source>
            <translation>Arrêter la lecture</translation>
        </message>
        <message>
            <source>Playback position</source>
            <translation>Position de lecture</translation>
        </message>
    </context>
    <context>
        <name>PlaylistView</name>
        <message>
            <source>Playlist</source>
            <translation>Liste de lecture</translation>
        </message>
        <message>
            <source>Your local music, in listening order.</source>
            <translation>Votre musique locale, dans l’ordre d’écoute.</translation>
        </message>
        <message>
            <source>Add Files</source>
            <translation>Ajouter des fichiers</translation>
        </message>
        <message>
            <source>Play All</source>
            <translation>Tout lire</translation>
        </message>
        <message numerus="yes">
            <source>%n tracks</source>
            <translation>
                <numerusform>%n piste</numerusform>
                <numerusform>%n pistes</numerusform>
            </translation>
        </message>
        <message>
            <source>Your playlist is empty</source>
            <translation>Votre liste de lecture est vide</translation>
        </message>
        <message>
            <source>Add audio files to start a playlist.</source>
            <translation>Ajoutez des fichiers audio pour commencer une liste de lecture.</translation>
        </message>
        <message>
            <source>Play %1</source>
            <translation>Lire %1</translation>
        </message>
        <message>
            <source>Track options</source>
            <translation>Options de la piste</translation>
        </message>
        <message>
            <source>Move Up</source>
            <translation>Monter</translation>
        </message>
        <message>
            <source>Move Down</source>
            <translation>Descendre</translation>
        </message>
        <message>
            <source>Remove from Playlist</source>
            <translation>Retirer de la liste de lecture</translation>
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
            <translation>Parcourez les stations en direct ou ouvrez votre propre flux.</translation>
        </message>
        <message>
            <source>Open a stream</source>
            <translation>Ouvrir un flux</translation>
        </message>
        <message>
            <source>Direct HTTPS audio or HLS URL</source>
            <translation>URL directe audio HTTPS ou HLS</translation>
        </message>
        <message>
            <source>Play Stream</source>
            <translation>Lire le flux</translation>
        </message>
    </context>
    <context>
        <name>ReleaseMenu</name>
        <message>
            <source>Updates and feedback</source>
            <translation>Mises à jour et commentaires</translation>
        </message>
        <message>
            <source>Veltrane Help</source>
            <translation>Aide de Veltrane</translation>
        </message>
        <message>
            <source>Check for Updates…</source>
            <translation>Rechercher des mises à jour…</translation>
        </message>
        <message>
            <source>Check for Updates Automatically</source>
            <translation>Rechercher les mises à jour automatiquement</translation>
        </message>
        <message>
            <source>Install Updates Automatically</source>
            <translation>Installer les mises à jour automatiquement</translation>
        </message>
        <message>
            <source>Send Feedback…</source>
            <translation>Envoyer un commentaire…</translation>
        </message>
    </context>
    <context>
        <name>RoomPicker</name>
        <message>
            <source>Dry</source>
            <translation>Sec</translation>
        </message>
        <message>
            <source>Studio</source>
            <translation>Studio</translation>
        </message>
        <message>
            <source>Lounge</source>
            <translation>Salon</translation>
        </message>
        <message>
            <source>Hall</source>
            <translation>Grande salle</translation>
        </message>
        <message>
            <source>Empty Room</source>
            <translation>Pièce vide</translation>
        </message>
        <message>
            <source>Room</source>
            <translation>Pièce</translation>
        </message>
    </context>
    <context>
        <name>RouteMenu</name>
        <message>
            <source>Stop effects and restore audio</source>
            <translation>Arrêter les effets et rétablir le son</translation>
        </message>
        <message>
            <source>Start effects</source>
            <translation>Démarrer les effets</translation>
        </message>
        <message>
            <source>Amplification</source>
            <translation>Amplification</translation>
        </message>
        <message>
            <source>Equalizer</source>
            <translation>Égaliseur</translation>
        </message>
        <message>
            <source>Room</source>
            <translation>Pièce</translation>
        </message>
        <message>
            <source>3D Surround</source>
            <translation>Surround 3D</translation>
        </message>
        <message>
            <source>4D Motion</source>
            <translation>Mouvement 4D</translation>
        </message>
        <message>
            <source>Output</source>
            <translation>Sortie</translation>
        </message>
        <message>
            <source>Open Studio</source>
            <translation>Ouvrir le studio</translation>
        </message>
        <message>
            <source>Quit Veltrane</source>
            <translation>Quitter Veltrane</translation>
        </message>
    </context>
    <context>
        <name>SettingsPage</name>
        <message>
            <source>Settings</source>
            <translation>Réglages</translation>
        </message>
        <message>
            <source>Choose how Veltrane starts.</source>
            <translation>Choisissez comment Veltrane démarre.</translation>
        </message>
        <message>
            <source>Disable launch at login</source>
            <translation>Désactiver le lancement à la connexion</translation>
        </message>
        <message>
            <source>Enable launch at login</source>
            <translation>Activer le lancement à la connexion</translation>
        </message>
        <message>
            <source>Login preference updated. Sound effects start automatically when Veltrane launches.</source>
            <translation>Préférence de connexion mise à jour. Les effets sonores démarrent automatiquement au lancement de Veltrane.</translation>
        </message>
        <message>
            <source>Keep effects on when the output changes</source>
            <translation>Garder les effets quand la sortie change</translation>
        </message>
        <message>
            <source>Veltrane starts its effects again on the new output, with the profile assigned to it.</source>
            <translation>Veltrane relance ses effets sur la nouvelle sortie, avec le profil qui lui est attribué.</translation>
        </message>
        <message>
            <source>Player audio goes directly to your output. Sound Studio processes audio from other apps.</source>
            <translation>Le son du lecteur va directement à votre sortie. Le studio son traite l’audio des autres applications.</translation>
        </message>
    </context>
    <context>
        <name>SoundProfileLibrary</name>
        <message>
            <source>Couldn’t import “%1”: %2.</source>
            <translation>Impossible d’importer « %1 » : %2.</translation>
        </message>
        <message>
            <source>Saved %1.</source>
            <translation>%1 enregistré.</translation>
        </message>
        <message>
            <source>Will use %1 when effects start on this output.</source>
            <translation>%1 sera utilisé au démarrage des effets sur cette sortie.</translation>
        </message>
        <message>
            <source>Output assignment cleared.</source>
            <translation>Attribution à la sortie supprimée.</translation>
        </message>
        <message>
            <source>Removed %1.</source>
            <translation>%1 supprimé.</translation>
        </message>
        <message>
            <source>Exported %1.</source>
            <translation>%1 exporté.</translation>
        </message>
        <message>
            <source>Couldn’t save the profile file.</source>
            <translation>Impossible d’enregistrer le fichier de profil.</translation>
        </message>
    </context>
    <context>
        <name>SoundProfilePanel</name>
        <message>
            <source>Sound Profiles</source>
            <translation>Profils sonores</translation>
        </message>
        <message>
            <source>Profile name</source>
            <translation>Nom du profil</translation>
        </message>
        <message>
            <source>Save Current</source>
            <translation>Enregistrer l’actuel</translation>
        </message>
        <message>
            <source>Import…</source>
            <translation>Importer…</translation>
        </message>
        <message>
            <source>Apply</source>
            <translation>Appliquer</translation>
        </message>
        <message>
            <source>Options for %1</source>
            <translation>Options de %1</translation>
        </message>
        <message>
            <source>Use for %1</source>
            <translation>Utiliser pour %1</translation>
        </message>
        <message>
            <source>Export…</source>
            <translation>Exporter…</translation>
        </message>
        <message>
            <source>Remove Profile</source>
            <translation>Supprimer le profil</translation>
        </message>
        <message>
            <source>On this output: %1</source>
            <translation>Sur cette sortie : %1</translation>
        </message>
        <message>
            <source>Clear Assignment</source>
            <translation>Supprimer l’attribution</translation>
        </message>
        <message>
            <source>A/B Comparison</source>
            <translation>Comparaison A/B</translation>
        </message>
        <message>
            <source>Capture A</source>
            <translation>Capturer A</translation>
        </message>
        <message>
            <source>Listen to A</source>
            <translation>Écouter A</translation>
        </message>
        <message>
            <source>Capture B</source>
            <translation>Capturer B</translation>
        </message>
        <message>
            <source>Listen to B</source>
            <translation>Écouter B</translation>
        </message>
        <message>
            <source>A and B recall the captured settings, including their amplification.</source>
            <translation>A et B rappellent les réglages capturés, amplification comprise.</translation>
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
            <translation>Mixage du son</translation>
        </message>
        <message>
            <source>Live</source>
            <translation>En direct</translation>
        </message>
        <message>
            <source>Listening</source>
            <translation>À l’écoute</translation>
        </message>
        <message>
            <source>Stopped</source>
            <translation>Arrêté</translation>
        </message>
        <message>
            <source>Restore Audio</source>
            <translation>Rétablir le son</translation>
        </message>
        <message>
            <source>Start Effects</source>
            <translation>Démarrer les effets</translation>
        </message>
        <message>
            <source>Amplification</source>
            <translation>Amplification</translation>
        </message>
        <message>
            <source>Saved profiles and A/B</source>
            <translation>Profils enregistrés et A/B</translation>
        </message>
        <message>
            <source>Signal diagnostics</source>
            <translation>Diagnostic du signal</translation>
        </message>
        <message numerus="yes">
            <source>%1 Hz · %n channels</source>
            <translation>
                <numerusform>%1 Hz · %n canal</numerusform>
                <numerusform>%1 Hz · %n canaux</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n callbacks</source>
            <translation>
                <numerusform>%n rappel</numerusform>
                <numerusform>%n rappels</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n short buffers</source>
            <translation>
                <numerusform>%n tampon court</numerusform>
                <numerusform>%n tampons courts</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n overloads</source>
            <translation>
                <numerusform>%n surcharge</numerusform>
                <numerusform>%n surcharges</numerusform>
            </translation>
        </message>
        <message>
            <source>CPU %1%</source>
            <translation>Processeur %1 %</translation>
        </message>
    </context>
    <context>
        <name>StationDirectory</name>
        <message>
            <source>Search by name, country, or genre, or browse popular stations.</source>
            <translation>Recherchez par nom, pays ou genre, ou parcourez les stations populaires.</translation>
        </message>
        <message>
            <source>Enter a country name or a two-letter code, such as China or CN.</source>
            <translation>Saisissez un nom de pays ou un code à deux lettres, comme Chine ou CN.</translation>
        </message>
        <message>
            <source>No HTTPS stations in this page. Try another filter or Load More if available.</source>
            <translation>Aucune station HTTPS sur cette page. Essayez un autre filtre ou « Charger plus » si disponible.</translation>
        </message>
        <message>
            <source>The directory is unavailable. Showing saved results.</source>
            <translation>L’annuaire est indisponible. Affichage des résultats enregistrés.</translation>
        </message>
        <message>
            <source>The directory is unavailable. Try again in a moment.</source>
            <translation>L’annuaire est indisponible. Réessayez dans un instant.</translation>
        </message>
        <message numerus="yes">
            <source>%n saved stations</source>
            <translation>
                <numerusform>%n station enregistrée</numerusform>
                <numerusform>%n stations enregistrées</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n stations loaded</source>
            <translation>
                <numerusform>%n station chargée</numerusform>
                <numerusform>%n stations chargées</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>StationDirectoryPanel</name>
        <message>
            <source>Station Directory</source>
            <translation>Annuaire des stations</translation>
        </message>
        <message>
            <source>Popular Stations</source>
            <translation>Stations populaires</translation>
        </message>
        <message>
            <source>Station name</source>
            <translation>Nom de la station</translation>
        </message>
        <message>
            <source>Country</source>
            <translation>Pays</translation>
        </message>
        <message>
            <source>Genre</source>
            <translation>Genre</translation>
        </message>
        <message>
            <source>Search</source>
            <translation>Rechercher</translation>
        </message>
        <message>
            <source>Load More</source>
            <translation>Charger plus</translation>
        </message>
    </context>
    <context>
        <name>VeltraneHelp</name>
        <message>
            <source>Get started</source>
            <translation>Premiers pas</translation>
        </message>
        <message>
            <source>Veltrane starts from the system tray. Click the waveform icon to open its controls or choose Open Studio for the full mixer.</source>
            <translation>Veltrane démarre dans la zone de notification. Cliquez sur l’icône en forme d’onde pour ouvrir ses commandes, ou choisissez « Ouvrir le studio » pour la table de mixage complète.</translation>
        </message>
        <message>
            <source>Play audio in another app. When Sound Studio shows Live, adjust Amplification, choose an EQ preset, or try 3D Surround. Use Restore Audio to return to normal playback.</source>
            <translation>Lancez de l’audio dans une autre application. Quand le studio son affiche « En direct », réglez l’amplification, choisissez un préréglage d’égaliseur ou essayez le Surround 3D. « Rétablir le son » revient à la lecture normale.</translation>
        </message>
        <message>
            <source>If the sound doesn’t change</source>
            <translation>Si le son ne change pas</translation>
        </message>
        <message>
            <source>Check that your other app is playing and Sound Studio shows Live. Veltrane captures system audio through PipeWire; a sandboxed Veltrane needs access to it. You can see what plays where with wpctl status.</source>
            <translation>Vérifiez que l’autre application joue et que le studio son affiche « En direct ». Veltrane capte le son du système via PipeWire ; un Veltrane en bac à sable doit y avoir accès. La commande wpctl status montre ce qui joue et où.</translation>
        </message>
        <message>
            <source>After changing speakers or headphones, check the output shown in Sound Studio. If effects stopped, choose Start Effects again. The built-in playlist and radio player use normal output.</source>
            <translation>Après un changement d’enceintes ou de casque, vérifiez la sortie affichée dans le studio son. Si les effets se sont arrêtés, choisissez à nouveau « Démarrer les effets ». La liste de lecture et la radio intégrées utilisent la sortie normale.</translation>
        </message>
        <message>
            <source>Playlist and radio</source>
            <translation>Liste de lecture et radio</translation>
        </message>
        <message>
            <source>Choose Playlist → Add Files to queue local audio. In Radio, browse popular stations or search by name, country, or genre. You can also paste a direct HTTPS audio or HLS URL.</source>
            <translation>Choisissez Liste de lecture → Ajouter des fichiers pour mettre de l’audio local en file. Dans Radio, parcourez les stations populaires ou recherchez par nom, pays ou genre. Vous pouvez aussi coller l’URL directe d’un flux audio HTTPS ou HLS.</translation>
        </message>
        <message>
            <source>Privacy</source>
            <translation>Confidentialité</translation>
        </message>
        <message>
            <source>Veltrane processes captured audio on your computer. It does not save or upload captured audio. Playlist references, radio results, and sound profiles are stored locally.</source>
            <translation>Veltrane traite l’audio capté sur votre ordinateur. Il ne l’enregistre pas et ne l’envoie nulle part. Les références de la liste de lecture, les résultats radio et les profils sonores sont stockés localement.</translation>
        </message>
        <message>
            <source>Radio searches go to Radio Browser. Playing a stream connects to the broadcaster. A configured release checks its update feed, and Send Feedback opens the support page.</source>
            <translation>Les recherches radio sont envoyées à Radio Browser. Lire un flux établit une connexion avec le diffuseur. Une version configurée consulte son flux de mises à jour, et « Envoyer un commentaire » ouvre la page d’assistance.</translation>
        </message>
        <message>
            <source>Updates and feedback</source>
            <translation>Mises à jour et commentaires</translation>
        </message>
        <message>
            <source>When reporting a problem, include your Linux distribution and version, output device, and steps to reproduce it.</source>
            <translation>Pour signaler un problème, indiquez votre distribution Linux et sa version, le périphérique de sortie et les étapes pour le reproduire.</translation>
        </message>
        <message>
            <source>Veltrane Help</source>
            <translation>Aide de Veltrane</translation>
        </message>
        <message>
            <source>Set up your sound, find stations, and get support.</source>
            <translation>Réglez votre son, trouvez des stations et obtenez de l’aide.</translation>
        </message>
        <message>
            <source>Open the tray panel and choose the ellipsis for Check for Updates or Send Feedback. Unconfigured beta builds offer a copyable feedback template; updates come with your distribution's packages.</source>
            <translation>Ouvrez le panneau de la zone de notification et choisissez les points de suspension pour « Rechercher des mises à jour » ou « Envoyer un commentaire ». Les versions bêta non configurées proposent un modèle de commentaire à copier ; les mises à jour arrivent avec les paquets de votre distribution.</translation>
        </message>
    </context>
    <context>
        <name>WorkspacePage</name>
        <message>
            <source>Sound Studio</source>
            <translation>Studio son</translation>
        </message>
        <message>
            <source>Playlist</source>
            <translation>Liste de lecture</translation>
        </message>
        <message>
            <source>Radio</source>
            <translation>Radio</translation>
        </message>
        <message>
            <source>Settings</source>
            <translation>Réglages</translation>
        </message>
        <message>
            <source>Help</source>
            <translation>Aide</translation>
        </message>
        <message>
            <source>Applications</source>
            <translation>Applications</translation>
        </message>
    </context>
    <context>
        <name>veltrane::PanelWindow</name>
        <message>
            <source>Veltrane Controls</source>
            <translation>Commandes de Veltrane</translation>
        </message>
    </context>
    <context>
        <name>veltrane::ReleaseServices</name>
        <message>
            <source>Already checking for updates</source>
            <translation>Recherche de mises à jour déjà en cours</translation>
        </message>
        <message>
            <source>Veltrane will show what it finds when the check is done.</source>
            <translation>Veltrane affichera le résultat une fois la vérification terminée.</translation>
        </message>
        <message>
            <source>Veltrane %1 is available</source>
            <translation>Veltrane %1 est disponible</translation>
        </message>
        <message>
            <source>

Update opens the new build’s download. Quit Veltrane before replacing the app.</source>
            <translation>

« Mettre à jour » ouvre le téléchargement de la nouvelle version. Quittez Veltrane avant de remplacer l’application.</translation>
        </message>
        <message>
            <source>Update</source>
            <translation>Mettre à jour</translation>
        </message>
        <message>
            <source>More Info</source>
            <translation>En savoir plus</translation>
        </message>
        <message>
            <source>Later</source>
            <translation>Plus tard</translation>
        </message>
        <message>
            <source>You’re up to date</source>
            <translation>Veltrane est à jour</translation>
        </message>
        <message>
            <source>You have the latest published Veltrane build.</source>
            <translation>Vous avez la dernière version publiée de Veltrane.</translation>
        </message>
        <message>
            <source>Couldn’t check for updates</source>
            <translation>Impossible de rechercher des mises à jour</translation>
        </message>
        <message>
            <source>Check your connection and try again later.</source>
            <translation>Vérifiez votre connexion et réessayez plus tard.</translation>
        </message>
        <message>
            <source>Copy a feedback template</source>
            <translation>Copier un modèle de commentaire</translation>
        </message>
        <message>
            <source>Copy the template and send it to the person who shared this test build.</source>
            <translation>Copiez le modèle et envoyez-le à la personne qui vous a transmis cette version de test.</translation>
        </message>
        <message>
            <source>Copy Template</source>
            <translation>Copier le modèle</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Annuler</translation>
        </message>
        <message>
            <source>Couldn’t save the update setting</source>
            <translation>Impossible d’enregistrer le réglage des mises à jour</translation>
        </message>
        <message>
            <source>Couldn’t save the update setting: %1.</source>
            <translation>Impossible d’enregistrer le réglage des mises à jour : %1.</translation>
        </message>
    </context>
    <context>
        <name>veltrane::TrayApplication</name>
        <message>
            <source>Show Controls</source>
            <translation>Afficher les commandes</translation>
        </message>
        <message>
            <source>Open Studio</source>
            <translation>Ouvrir le studio</translation>
        </message>
        <message>
            <source>Quit Veltrane</source>
            <translation>Quitter Veltrane</translation>
        </message>
        <message>
            <source>Veltrane keeps running</source>
            <translation>Veltrane reste ouvert</translation>
        </message>
        <message>
            <source>Effects stay on. Open Veltrane again to show its window, or quit it from the studio window's menu.</source>
            <translation>Les effets restent actifs. Rouvrez Veltrane pour afficher sa fenêtre, ou quittez-le depuis le menu de la fenêtre du studio.</translation>
        </message>
    </context>
</TS>
