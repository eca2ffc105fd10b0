<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
    <context>
        <name>AmplificationSlider</name>
        <message>
            <source>Amplification</source>
            <translation>Amplificación</translation>
        </message>
    </context>
    <context>
        <name>ApplicationsPage</name>
        <message>
            <source>Applications</source>
            <translation>Aplicaciones</translation>
        </message>
        <message>
            <source>Choose which applications Veltrane processes.</source>
            <translation>Elige qué aplicaciones procesa Veltrane.</translation>
        </message>
        <message>
            <source>Every application except those switched off</source>
            <translation>Todas las aplicaciones salvo las desactivadas</translation>
        </message>
        <message>
            <source>Only the applications switched on</source>
            <translation>Solo las aplicaciones activadas</translation>
        </message>
        <message>
            <source>No application is playing.</source>
            <translation>Ninguna aplicación está reproduciendo.</translation>
        </message>
        <message>
            <source>Playing</source>
            <translation>Reproduciendo</translation>
        </message>
        <message>
            <source>Not playing</source>
            <translation>Sin reproducir</translation>
        </message>
        <message>
            <source>Process</source>
            <translation>Procesar</translation>
        </message>
        <message>
            <source>Process %1</source>
            <translation>Procesar %1</translation>
        </message>
        <message>
            <source>Options for %1</source>
            <translation>Opciones de %1</translation>
        </message>
        <message>
            <source>Forget</source>
            <translation>Olvidar</translation>
        </message>
    </context>
    <context>
        <name>AudioPlayer</name>
        <message>
            <source>Choose a file or enter a stream URL</source>
            <translation>Elige un archivo o introduce la URL de una emisión</translation>
        </message>
        <message>
            <source>Ready</source>
            <translation>Listo</translation>
        </message>
        <message>
            <source>Opening audio…</source>
            <translation>Abriendo el audio…</translation>
        </message>
        <message>
            <source>Buffering…</source>
            <translation>Almacenando en búfer…</translation>
        </message>
        <message>
            <source>Playing</source>
            <translation>Reproduciendo</translation>
        </message>
        <message>
            <source>Paused</source>
            <translation>En pausa</translation>
        </message>
        <message>
            <source>Finished</source>
            <translation>Terminado</translation>
        </message>
        <message>
            <source>Unable to play this source. Check the format or stream URL.</source>
            <translation>No se puede reproducir esta fuente. Comprueba el formato o la URL de la emisión.</translation>
        </message>
        <message>
            <source>Playback ended because the source became unavailable.</source>
            <translation>La reproducción terminó porque la fuente dejó de estar disponible.</translation>
        </message>
        <message>
            <source>Enter a direct HTTPS audio or HLS stream URL.</source>
            <translation>Introduce la URL directa de una emisión de audio HTTPS o HLS.</translation>
        </message>
    </context>
    <context>
        <name>AudioRoute</name>
        <message>
            <source>Starting unmuted capture…</source>
            <translation>Iniciando la captura sin silenciar…</translation>
        </message>
        <message>
            <source>Waiting for audio</source>
            <translation>Esperando audio</translation>
        </message>
        <message>
            <source>Monitoring · normal audio</source>
            <translation>Monitorización · audio normal</translation>
        </message>
        <message>
            <source>Stopping · cleanup requested</source>
            <translation>Deteniendo · limpieza solicitada</translation>
        </message>
        <message>
            <source>Cleanup incomplete · retry Stop</source>
            <translation>Limpieza incompleta · vuelve a probar Detener</translation>
        </message>
        <message>
            <source>Stopped · route unavailable</source>
            <translation>Detenido · ruta no disponible</translation>
        </message>
        <message>
            <source>Stopped for sleep; restart after wake</source>
            <translation>Detenido por suspensión; reinicia al reanudar</translation>
        </message>
        <message>
            <source>Could not start sound effects</source>
            <translation>No se pudieron iniciar los efectos de sonido</translation>
        </message>
        <message>
            <source>Passthrough · effects active</source>
            <translation>Passthrough · efectos activos</translation>
        </message>
        <message>
            <source>Bypass passthrough · effects off</source>
            <translation>Passthrough en bypass · efectos desactivados</translation>
        </message>
        <message>
            <source>Stopped · engine unavailable</source>
            <translation>Detenido · motor de audio no disponible</translation>
        </message>
        <message>
            <source>Stopped · Output or format changed</source>
            <translation>Detenido · Salida o formato cambiado</translation>
        </message>
        <message>
            <source>Stopped · Output unavailable</source>
            <translation>Detenido · Salida no disponible</translation>
        </message>
        <message>
            <source>Start monitoring to check the route. All effects are bypassed.</source>
            <translation>Inicia la monitorización para comprobar la ruta. Todos los efectos están en bypass.</translation>
        </message>
        <message>
            <source>PipeWire setup runs separately from the interface. Original playback remains unmuted.</source>
            <translation>La configuración de PipeWire se ejecuta aparte de la interfaz. La reproducción original sigue sonando.</translation>
        </message>
        <message>
            <source>PipeWire startup is still pending. Audio remains unmuted. Stop requests cleanup when the system call returns.</source>
            <translation>El inicio de PipeWire sigue pendiente. El audio sigue sonando. Detener solicita la limpieza cuando vuelva la llamada al sistema.</translation>
        </message>
        <message>
            <source>Play audio in another app. Effects will turn on when Veltrane detects it.</source>
            <translation>Reproduce audio en otra aplicación. Los efectos se activarán cuando Veltrane lo detecte.</translation>
        </message>
        <message>
            <source>Original playback stays audible. Enable passthrough after real input appears.</source>
            <translation>La reproducción original sigue sonando. Activa el passthrough cuando aparezca una señal de entrada real.</translation>
        </message>
        <message>
            <source>Tap released; default output, device volume and device mute were not changed.</source>
            <translation>Captura liberada; no se cambiaron la salida predeterminada, el volumen ni el silencio del dispositivo.</translation>
        </message>
        <message>
            <source>Your selected effects are applied to system audio.</source>
            <translation>Los efectos elegidos se aplican al audio del sistema.</translation>
        </message>
        <message>
            <source>Input is copied unchanged after the brief transition.</source>
            <translation>Tras la breve transición, la entrada se copia sin cambios.</translation>
        </message>
        <message>
            <source>Computer woke. Inspect the output, then start monitoring again.</source>
            <translation>El equipo se ha reanudado. Revisa la salida y vuelve a iniciar la monitorización.</translation>
        </message>
        <message>
            <source>Veltrane could not create its sound engine (out of memory), so effects cannot start. Other apps play normally; restart Veltrane to try again.</source>
            <translation>Veltrane no pudo crear su motor de audio (memoria insuficiente), así que los efectos no pueden iniciarse. Las demás aplicaciones suenan con normalidad; reinicia Veltrane para volver a intentarlo.</translation>
        </message>
        <message>
            <source>Waiting for the PipeWire server…</source>
            <translation>Esperando al servidor PipeWire…</translation>
        </message>
        <message>
            <source>Stopped · normal audio</source>
            <translation>Detenido · audio normal</translation>
        </message>
        <message>
            <source>Login is off unless you enable it.</source>
            <translation>El inicio al iniciar sesión está desactivado salvo que lo actives.</translation>
        </message>
        <message>
            <source>Not inspected</source>
            <translation>Sin inspeccionar</translation>
        </message>
        <message>
            <source>Veltrane has no audio server connection, so effects cannot start.</source>
            <translation>Veltrane no tiene conexión con el servidor de audio, así que los efectos no pueden iniciarse.</translation>
        </message>
    </context>
    <context>
        <name>EQPresetCatalogue</name>
        <message>
            <source>Bass &amp; Tone</source>
            <translation>Graves y tono</translation>
        </message>
        <message>
            <source>Bass Boost</source>
            <translation>Refuerzo de graves</translation>
        </message>
        <message>
            <source>Deep Bass</source>
            <translation>Graves profundos</translation>
        </message>
        <message>
            <source>Tight Bass</source>
            <translation>Graves definidos</translation>
        </message>
        <message>
            <source>Bass Reducer</source>
            <translation>Reductor de graves</translation>
        </message>
        <message>
            <source>Warm</source>
            <translation>Cálido</translation>
        </message>
        <message>
            <source>Bright</source>
            <translation>Brillante</translation>
        </message>
        <message>
            <source>Treble Softener</source>
            <translation>Agudos suaves</translation>
        </message>
        <message>
            <source>Midrange Focus</source>
            <translation>Realce de medios</translation>
        </message>
        <message>
            <source>Loudness Curve</source>
            <translation>Curva de loudness</translation>
        </message>
        <message>
            <source>Music Genres</source>
            <translation>Géneros musicales</translation>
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
            <translation>Hip hop</translation>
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
            <translation>Clásica</translation>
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
            <translation>Acústica</translation>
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
            <translation>Latina</translation>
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
            <translation>Voz y pantalla</translation>
        </message>
        <message>
            <source>Spoken Word</source>
            <translation>Palabra hablada</translation>
        </message>
        <message>
            <source>Podcast</source>
            <translation>Pódcast</translation>
        </message>
        <message>
            <source>Dialogue Clarity</source>
            <translation>Diálogos claros</translation>
        </message>
        <message>
            <source>Audiobook</source>
            <translation>Audiolibro</translation>
        </message>
        <message>
            <source>Cinema</source>
            <translation>Cine</translation>
        </message>
        <message>
            <source>Gaming</source>
            <translation>Videojuegos</translation>
        </message>
        <message>
            <source>Late Night EQ</source>
            <translation>EQ nocturno</translation>
        </message>
        <message>
            <source>Flat</source>
            <translation>Plano</translation>
        </message>
        <message>
            <source>Custom</source>
            <translation>Personalizado</translation>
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
            <translation>Preajuste de ecualizador</translation>
        </message>
    </context>
    <context>
        <name>EffectsPanel</name>
        <message>
            <source>%1 kilohertz</source>
            <translation>%1 kilohercios</translation>
        </message>
        <message>
            <source>%1 hertz</source>
            <translation>%1 hercios</translation>
        </message>
        <message>
            <source>Equalizer</source>
            <translation>Ecualizador</translation>
        </message>
        <message>
            <source>In</source>
            <translation>Entrada</translation>
        </message>
        <message>
            <source>In signal</source>
            <translation>Señal de entrada</translation>
        </message>
        <message>
            <source>Out</source>
            <translation>Salida</translation>
        </message>
        <message>
            <source>Out signal</source>
            <translation>Señal de salida</translation>
        </message>
        <message>
            <source>Soundstage</source>
            <translation>Escena sonora</translation>
        </message>
        <message>
            <source>Room</source>
            <translation>Sala</translation>
        </message>
        <message>
            <source>3D Surround</source>
            <translation>Envolvente 3D</translation>
        </message>
        <message>
            <source>4D Motion</source>
            <translation>Movimiento 4D</translation>
        </message>
    </context>
    <context>
        <name>CorrectionSheet</name>
        <message>
            <source>A headphone correction, fitted to the ten equalizer bands.</source>
            <translation>Una corrección de auriculares, ajustada a las diez bandas del ecualizador.</translation>
        </message>
        <message>
            <source>Target and fitted curves</source>
            <translation>Curvas objetivo y ajustada</translation>
        </message>
        <message>
            <source>Target</source>
            <translation>Objetivo</translation>
        </message>
        <message>
            <source>Fitted</source>
            <translation>Ajustada</translation>
        </message>
        <message>
            <source>Largest error %1 · mean error %2</source>
            <translation>Error máximo %1 · error medio %2</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Cancelar</translation>
        </message>
        <message>
            <source>Save as Profile</source>
            <translation>Guardar como perfil</translation>
        </message>
    </context>
    <context>
        <name>EqualiserCurve</name>
        <message>
            <source>Equaliser curve, from %1 to %2 dB</source>
            <translation>Curva del ecualizador, de %1 a %2 dB</translation>
        </message>
    </context>
    <context>
        <name>MainView</name>
        <message>
            <source>Quit Veltrane</source>
            <translation>Salir de Veltrane</translation>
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
            <translation>Reproduciendo ahora</translation>
        </message>
        <message>
            <source>Previous track</source>
            <translation>Pista anterior</translation>
        </message>
        <message>
            <source>Pause</source>
            <translation>Pausa</translation>
        </message>
        <message>
            <source>Play</source>
            <translation>Reproducir</translation>
        </message>
        <message>
            <source>Next track</source>
            <translation>Pista siguiente</translation>
        </message>
        <message>
            <source>Stop playback</source>
            <translation>Detener la reproducción</translation>
        </message>
        <message>
            <source>Playback position</source>
            <translation>Posición de reproducción</translation>
        </message>
    </context>
    <context>
        <name>PlaylistView</name>
        <message>
            <source>Playlist</source>
            <translation>Lista de reproducción</translation>
        </message>
        <message>
            <source>Your local music, in listening order.</source>
            <translation>Tu música local, en orden de escucha.</translation>
        </message>
        <message>
            <source>Add Files</source>
            <translation>Añadir archivos</translation>
        </message>
        <message>
            <source>Play All</source>
            <translation>Reproducir todo</translation>
        </message>
        <message numerus="yes">
            <source>%n tracks</source>
            <translation>
                <numerusform>%n pista</numerusform>
                <numerusform>%n pistas</numerusform>
            </translation>
        </message>
        <message>
            <source>Your playlist is empty</source>
            <translation>Tu lista de reproducción está vacía</translation>
        </message>
        <message>
            <source>Add audio files to start a playlist.</source>
            <translation>Añade archivos de audio para empezar una lista de reproducción.</translation>
        </message>
        <message>
            <source>Play %1</source>
            <translation>Reproducir %1</translation>
        </message>
        <message>
            <source>Track options</source>
            <translation>Opciones de la pista</translation>
        </message>
        <message>
            <source>Move Up</source>
            <translation>Subir</translation>
        </message>
        <message>
            <source>Move Down</source>
            <translation>Bajar</translation>
        </message>
        <message>
            <source>Remove from Playlist</source>
            <translation>Quitar de la lista de reproducción</translation>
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
            <translation>Explora emisoras en directo o abre tu propia emisión.</translation>
        </message>
        <message>
            <source>Open a stream</source>
            <translation>Abrir una emisión</translation>
        </message>
        <message>
            <source>Direct HTTPS audio or HLS URL</source>
            <translation>URL directa de audio HTTPS o HLS</translation>
        </message>
        <message>
            <source>Play Stream</source>
            <translation>Reproducir emisión</translation>
        </message>
    </context>
    <context>
        <name>ReleaseMenu</name>
        <message>
            <source>Updates and feedback</source>
            <translation>Actualizaciones y comentarios</translation>
        </message>
        <message>
            <source>Veltrane Help</source>
            <translation>Ayuda de Veltrane</translation>
        </message>
        <message>
            <source>Check for Updates…</source>
            <translation>Buscar actualizaciones…</translation>
        </message>
        <message>
            <source>Check for Updates Automatically</source>
            <translation>Buscar actualizaciones automáticamente</translation>
        </message>
        <message>
            <source>Install Updates Automatically</source>
            <translation>Instalar actualizaciones automáticamente</translation>
        </message>
        <message>
            <source>Send Feedback…</source>
            <translation>Enviar comentarios…</translation>
        </message>
    </context>
    <context>
        <name>RoomPicker</name>
        <message>
            <source>Dry</source>
            <translation>Seco</translation>
        </message>
        <message>
            <source>Studio</source>
            <translation>Estudio</translation>
        </message>
        <message>
            <source>Lounge</source>
            <translation>Salón</translation>
        </message>
        <message>
            <source>Hall</source>
            <translation>Sala</translation>
        </message>
        <message>
            <source>Empty Room</source>
            <translation>Sala vacía</translation>
        </message>
        <message>
            <source>Room</source>
            <translation>Sala</translation>
        </message>
    </context>
    <context>
        <name>RouteMenu</name>
        <message>
            <source>Stop effects and restore audio</source>
            <translation>Detener los efectos y restaurar el audio</translation>
        </message>
        <message>
            <source>Start effects</source>
            <translation>Iniciar efectos</translation>
        </message>
        <message>
            <source>Amplification</source>
            <translation>Amplificación</translation>
        </message>
        <message>
            <source>Equalizer</source>
            <translation>Ecualizador</translation>
        </message>
        <message>
            <source>Room</source>
            <translation>Sala</translation>
        </message>
        <message>
            <source>3D Surround</source>
            <translation>Envolvente 3D</translation>
        </message>
        <message>
            <source>4D Motion</source>
            <translation>Movimiento 4D</translation>
        </message>
        <message>
            <source>Output</source>
            <translation>Salida</translation>
        </message>
        <message>
            <source>Open Studio</source>
            <translation>Abrir el estudio</translation>
        </message>
        <message>
            <source>Quit Veltrane</source>
            <translation>Salir de Veltrane</translation>
        </message>
    </context>
    <context>
        <name>SettingsPage</name>
        <message>
            <source>Settings</source>
            <translation>Ajustes</translation>
        </message>
        <message>
            <source>Choose how Veltrane starts.</source>
            <translation>Elige cómo se inicia Veltrane.</translation>
        </message>
        <message>
            <source>Disable launch at login</source>
            <translation>Desactivar el inicio al iniciar sesión</translation>
        </message>
        <message>
            <source>Enable launch at login</source>
            <translation>Activar el inicio al iniciar sesión</translation>
        </message>
        <message>
            <source>Login preference updated. Sound effects start automatically when Veltrane launches.</source>
            <translation>Preferencia de inicio de sesión actualizada. Los efectos de sonido se inician automáticamente al abrir Veltrane.</translation>
        </message>
        <message>
            <source>Keep effects on when the output changes</source>
            <translation>Mantener los efectos al cambiar la salida</translation>
        </message>
        <message>
            <source>Veltrane starts its effects again on the new output, with the profile assigned to it.</source>
            <translation>Veltrane vuelve a iniciar sus efectos en la nueva salida, con el perfil asignado a ella.</translation>
        </message>
        <message>
            <source>Player audio goes directly to your output. Sound Studio processes audio from other apps.</source>
            <translation>El audio del reproductor va directamente a tu salida. El estudio de sonido procesa el audio de otras aplicaciones.</translation>
        </message>
    </context>
    <context>
        <name>SoundProfileLibrary</name>
        <message>
            <source>Couldn’t import “%1”: %2.</source>
            <translation>No se pudo importar «%1»: %2.</translation>
        </message>
        <message>
            <source>Saved %1.</source>
            <translation>%1 guardado.</translation>
        </message>
        <message>
            <source>Will use %1 when effects start on this output.</source>
            <translation>Se usará %1 cuando los efectos se inicien en esta salida.</translation>
        </message>
        <message>
            <source>Output assignment cleared.</source>
            <translation>Asignación a la salida eliminada.</translation>
        </message>
        <message>
            <source>Removed %1.</source>
            <translation>%1 eliminado.</translation>
        </message>
        <message>
            <source>Exported %1.</source>
            <translation>%1 exportado.</translation>
        </message>
        <message>
            <source>Couldn’t save the profile file.</source>
            <translation>No se pudo guardar el archivo de perfil.</translation>
        </message>
    </context>
    <context>
        <name>SoundProfilePanel</name>
        <message>
            <source>Sound Profiles</source>
            <translation>Perfiles de sonido</translation>
        </message>
        <message>
            <source>Profile name</source>
            <translation>Nombre del perfil</translation>
        </message>
        <message>
            <source>Save Current</source>
            <translation>Guardar actual</translation>
        </message>
        <message>
            <source>Import…</source>
            <translation>Importar…</translation>
        </message>
        <message>
            <source>Apply</source>
            <translation>Aplicar</translation>
        </message>
        <message>
            <source>Options for %1</source>
            <translation>Opciones de %1</translation>
        </message>
        <message>
            <source>Use for %1</source>
            <translation>Usar para %1</translation>
        </message>
        <message>
            <source>Export…</source>
            <translation>Exportar…</translation>
        </message>
        <message>
            <source>Remove Profile</source>
            <translation>Eliminar perfil</translation>
        </message>
        <message>
            <source>On this output: %1</source>
            <translation>En esta salida: %1</translation>
        </message>
        <message>
            <source>Clear Assignment</source>
            <translation>Quitar asignación</translation>
        </message>
        <message>
            <source>A/B Comparison</source>
            <translation>Comparación A/B</translation>
        </message>
        <message>
            <source>Capture A</source>
            <translation>Capturar A</translation>
        </message>
        <message>
            <source>Listen to A</source>
            <translation>Escuchar A</translation>
        </message>
        <message>
            <source>Capture B</source>
            <translation>Capturar B</translation>
        </message>
        <message>
            <source>Listen to B</source>
            <translation>Escuchar B</translation>
        </message>
        <message>
            <source>A and B recall the captured settings, including their amplification.</source>
            <translation>A y B recuperan los ajustes capturados, incluida su amplificación.</translation>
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
            <translation>Mezclador de sonido</translation>
        </message>
        <message>
            <source>Live</source>
            <translation>En vivo</translation>
        </message>
        <message>
            <source>Listening</source>
            <translation>Escuchando</translation>
        </message>
        <message>
            <source>Stopped</source>
            <translation>Detenido</translation>
        </message>
        <message>
            <source>Restore Audio</source>
            <translation>Restaurar audio</translation>
        </message>
        <message>
            <source>Start Effects</source>
            <translation>Iniciar efectos</translation>
        </message>
        <message>
            <source>Amplification</source>
            <translation>Amplificación</translation>
        </message>
        <message>
            <source>Saved profiles and A/B</source>
            <translation>Perfiles guardados y A/B</translation>
        </message>
        <message>
            <source>Signal diagnostics</source>
            <translation>Diagnóstico de la señal</translation>
        </message>
        <message numerus="yes">
            <source>%1 Hz · %n channels</source>
            <translation>
                <numerusform>%1 Hz · %n canal</numerusform>
                <numerusform>%1 Hz · %n canales</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n callbacks</source>
            <translation>
                <numerusform>%n llamada de retorno</numerusform>
                <numerusform>%n llamadas de retorno</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n short buffers</source>
            <translation>
                <numerusform>%n búfer corto</numerusform>
                <numerusform>%n búferes cortos</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n overloads</source>
            <translation>
                <numerusform>%n sobrecarga</numerusform>
                <numerusform>%n sobrecargas</numerusform>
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
            <translation>Busca por nombre, país o género, o explora las emisoras populares.</translation>
        </message>
        <message>
            <source>Enter a country name or a two-letter code, such as China or CN.</source>
            <translation>Introduce un nombre de país o un código de dos letras, como China o CN.</translation>
        </message>
        <message>
            <source>No HTTPS stations in this page. Try another filter or Load More if available.</source>
            <translation>No hay emisoras HTTPS en esta página. Prueba otro filtro o «Cargar más» si está disponible.</translation>
        </message>
        <message>
            <source>The directory is unavailable. Showing saved results.</source>
            <translation>El directorio no está disponible. Se muestran los resultados guardados.</translation>
        </message>
        <message>
            <source>The directory is unavailable. Try again in a moment.</source>
            <translation>El directorio no está disponible. Inténtalo de nuevo en un momento.</translation>
        </message>
        <message numerus="yes">
            <source>%n saved stations</source>
            <translation>
                <numerusform>%n emisora guardada</numerusform>
                <numerusform>%n emisoras guardadas</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n stations loaded</source>
            <translation>
                <numerusform>%n emisora cargada</numerusform>
                <numerusform>%n emisoras cargadas</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>StationDirectoryPanel</name>
        <message>
            <source>Station Directory</source>
            <translation>Directorio de emisoras</translation>
        </message>
        <message>
            <source>Popular Stations</source>
            <translation>Emisoras populares</translation>
        </message>
        <message>
            <source>Station name</source>
            <translation>Nombre de la emisora</translation>
        </message>
        <message>
            <source>Country</source>
            <translation>País</translation>
        </message>
        <message>
            <source>Genre</source>
            <translation>Género</translation>
        </message>
        <message>
            <source>Search</source>
            <translation>Buscar</translation>
        </message>
        <message>
            <source>Load More</source>
            <translation>Cargar más</translation>
        </message>
    </context>
    <context>
        <name>VeltraneHelp</name>
        <message>
            <source>Get started</source>
            <translation>Primeros pasos</translation>
        </message>
        <message>
            <source>Veltrane starts from the system tray. Click the waveform icon to open its controls or choose Open Studio for the full mixer.</source>
            <translation>Veltrane se inicia en la bandeja del sistema. Haz clic en el icono de la forma de onda para abrir sus controles o elige «Abrir el estudio» para el mezclador completo.</translation>
        </message>
        <message>
            <source>Play audio in another app. When Sound Studio shows Live, adjust Amplification, choose an EQ preset, or try 3D Surround. Use Restore Audio to return to normal playback.</source>
            <translation>Reproduce audio en otra aplicación. Cuando el estudio de sonido muestre «En vivo», ajusta la amplificación, elige un preajuste de ecualizador o prueba el envolvente 3D. Usa «Restaurar audio» para volver a la reproducción normal.</translation>
        </message>
        <message>
            <source>If the sound doesn’t change</source>
            <translation>Si el sonido no cambia</translation>
        </message>
        <message>
            <source>Check that your other app is playing and Sound Studio shows Live. Veltrane captures system audio through PipeWire; a sandboxed Veltrane needs access to it. You can see what plays where with wpctl status.</source>
            <translation>Comprueba que la otra aplicación está sonando y que el estudio de sonido muestra «En vivo». Veltrane captura el audio del sistema a través de PipeWire; un Veltrane aislado necesita acceso a él. Con wpctl status puedes ver qué suena y dónde.</translation>
        </message>
        <message>
            <source>After changing speakers or headphones, check the output shown in Sound Studio. If effects stopped, choose Start Effects again. The built-in playlist and radio player use normal output.</source>
            <translation>Tras cambiar de altavoces o auriculares, revisa la salida que muestra el estudio de sonido. Si los efectos se detuvieron, vuelve a elegir «Iniciar efectos». La lista de reproducción y la radio integradas usan la salida normal.</translation>
        </message>
        <message>
            <source>Playlist and radio</source>
            <translation>Lista de reproducción y radio</translation>
        </message>
        <message>
            <source>Choose Playlist → Add Files to queue local audio. In Radio, browse popular stations or search by name, country, or genre. You can also paste a direct HTTPS audio or HLS URL.</source>
            <translation>Elige Lista de reproducción → Añadir archivos para poner en cola audio local. En Radio, explora las emisoras populares o busca por nombre, país o género. También puedes pegar una URL directa de audio HTTPS o HLS.</translation>
        </message>
        <message>
            <source>Privacy</source>
            <translation>Privacidad</translation>
        </message>
        <message>
            <source>Veltrane processes captured audio on your computer. It does not save or upload captured audio. Playlist references, radio results, and sound profiles are stored locally.</source>
            <translation>Veltrane procesa el audio capturado en tu equipo. No lo guarda ni lo sube. Las referencias de la lista de reproducción, los resultados de radio y los perfiles de sonido se guardan localmente.</translation>
        </message>
        <message>
            <source>Radio searches go to Radio Browser. Playing a stream connects to the broadcaster. A configured release checks its update feed, and Send Feedback opens the support page.</source>
            <translation>Las búsquedas de radio van a Radio Browser. Reproducir una emisión conecta con la emisora. Una versión configurada consulta su canal de actualizaciones, y «Enviar comentarios» abre la página de soporte.</translation>
        </message>
        <message>
            <source>Updates and feedback</source>
            <translation>Actualizaciones y comentarios</translation>
        </message>
        <message>
            <source>When reporting a problem, include your Linux distribution and version, output device, and steps to reproduce it.</source>
            <translation>Al informar de un problema, indica tu distribución de Linux y su versión, el dispositivo de salida y los pasos para reproducirlo.</translation>
        </message>
        <message>
            <source>Veltrane Help</source>
            <translation>Ayuda de Veltrane</translation>
        </message>
        <message>
            <source>Set up your sound, find stations, and get support.</source>
            <translation>Configura tu sonido, encuentra emisoras y obtén ayuda.</translation>
        </message>
        <message>
            <source>Open the tray panel and choose the ellipsis for Check for Updates or Send Feedback. Unconfigured beta builds offer a copyable feedback template; updates come with your distribution's packages.</source>
            <translation>Abre el panel de la bandeja y elige los puntos suspensivos para «Buscar actualizaciones» o «Enviar comentarios». Las versiones beta sin configurar ofrecen una plantilla de comentarios para copiar; las actualizaciones llegan con los paquetes de tu distribución.</translation>
        </message>
    </context>
    <context>
        <name>WorkspacePage</name>
        <message>
            <source>Sound Studio</source>
            <translation>Estudio de sonido</translation>
        </message>
        <message>
            <source>Playlist</source>
            <translation>Lista de reproducción</translation>
        </message>
        <message>
            <source>Radio</source>
            <translation>Radio</translation>
        </message>
        <message>
            <source>Settings</source>
            <translation>Ajustes</translation>
        </message>
        <message>
            <source>Help</source>
            <translation>Ayuda</translation>
        </message>
        <message>
            <source>Applications</source>
            <translation>Aplicaciones</translation>
        </message>
    </context>
    <context>
        <name>veltrane::PanelWindow</name>
        <message>
            <source>Veltrane Controls</source>
            <translation>Controles de Veltrane</translation>
        </message>
    </context>
    <context>
        <name>veltrane::ReleaseServices</name>
        <message>
            <source>Already checking for updates</source>
            <translation>Ya se están buscando actualizaciones</translation>
        </message>
        <message>
            <source>Veltrane will show what it finds when the check is done.</source>
            <translation>Veltrane mostrará lo que encuentre cuando termine la comprobación.</translation>
        </message>
        <message>
            <source>Veltrane %1 is available</source>
            <translation>Veltrane %1 está disponible</translation>
        </message>
        <message>
            <source>

Update opens the new build’s download. Quit Veltrane before replacing the app.</source>
            <translation>

«Actualizar» abre la descarga de la nueva versión. Sal de Veltrane antes de reemplazar la aplicación.</translation>
        </message>
        <message>
            <source>Update</source>
            <translation>Actualizar</translation>
        </message>
        <message>
            <source>More Info</source>
            <translation>Más información</translation>
        </message>
        <message>
            <source>Later</source>
            <translation>Más tarde</translation>
        </message>
        <message>
            <source>You’re up to date</source>
            <translation>Veltrane está actualizado</translation>
        </message>
        <message>
            <source>You have the latest published Veltrane build.</source>
            <translation>Tienes la última versión publicada de Veltrane.</translation>
        </message>
        <message>
            <source>Couldn’t check for updates</source>
            <translation>No se pudieron buscar actualizaciones</translation>
        </message>
        <message>
            <source>Check your connection and try again later.</source>
            <translation>Comprueba tu conexión y vuelve a intentarlo más tarde.</translation>
        </message>
        <message>
            <source>Copy a feedback template</source>
            <translation>Copiar una plantilla de comentarios</translation>
        </message>
        <message>
            <source>Copy the template and send it to the person who shared this test build.</source>
            <translation>Copia la plantilla y envíala a la persona que compartió esta versión de prueba.</translation>
        </message>
        <message>
            <source>Copy Template</source>
            <translation>Copiar plantilla</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Cancelar</translation>
        </message>
        <message>
            <source>Couldn’t save the update setting</source>
            <translation>No se pudo guardar el ajuste de actualizaciones</translation>
        </message>
        <message>
            <source>Couldn’t save the update setting: %1.</source>
            <translation>No se pudo guardar el ajuste de actualizaciones: %1.</translation>
        </message>
    </context>
    <context>
        <name>veltrane::TrayApplication</name>
        <message>
            <source>Show Controls</source>
            <translation>Mostrar controles</translation>
        </message>
        <message>
            <source>Open Studio</source>
            <translation>Abrir el estudio</translation>
        </message>
        <message>
            <source>Quit Veltrane</source>
            <translation>Salir de Veltrane</translation>
        </message>
        <message>
            <source>Veltrane keeps running</source>
            <translation>Veltrane sigue en marcha</translation>
        </message>
        <message>
            <source>Effects stay on. Open Veltrane again to show its window, or quit it from the studio window's menu.</source>
            <translation>Los efectos siguen activos. Vuelve a abrir Veltrane para mostrar su ventana o ciérralo desde el menú de la ventana del estudio.</translation>
        </message>
    </context>
</TS>
