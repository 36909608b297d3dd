#!/usr/bin/python3
"""Runs the installed Orca with a speech server of its own that writes, instead of speaking, what
Orca would say to a transcript, one line each: "SECONDS kind: text" (kind: speak, char, key).

Usage: orca_session.py TRANSCRIPT [ORCA OPTIONS...]   (e.g. --debug-file FILE -u PREFS_DIR)

Orca is started through its own launcher (/usr/bin/orca), with two changes: it does not look for
another Orca of the same user (a screen reader of another session on this machine neither stops
this one nor is stopped by it) and keeps the process name python3. Braille and sounds are off.
"""

import importlib.machinery
import importlib.util
import sys
import time
import types

from orca import settings, speechserver

TRANSCRIPT = sys.argv[1]
START = time.monotonic()


class SpeechServer(speechserver.SpeechServer):
    """A speech server that speaks into the transcript. Orca 48 calls its methods by new names
    (get_speech_server, get_info, speak_character, speak_key_event, say_all); both sets are
    here, the old ones (Orca 43) bound to the same functions below."""

    _server = None

    @staticmethod
    def getFactoryName():
        return "transcript"

    @staticmethod
    def getSpeechServers():
        return [SpeechServer.get_speech_server()]

    @staticmethod
    def get_speech_server(info=None):
        if SpeechServer._server is None:
            SpeechServer._server = SpeechServer()
        return SpeechServer._server

    @staticmethod
    def shutdownActiveServers():
        pass

    def get_info(self):
        return ["transcript", "transcript"]

    def getVoiceFamilies(self):
        return []

    def _write(self, kind, text):
        with open(TRANSCRIPT, "a", encoding="utf-8") as f:
            f.write("%7.2f %s: %s\n" % (time.monotonic() - START, kind, text.replace("\n", " ")))

    def speak(self, text=None, acss=None, interrupt=True):
        if text:
            self._write("speak", text)

    def speak_character(self, character, acss=None):
        self._write("char", character)

    def speak_key_event(self, event, acss=None):
        # (Orca 48's keyboard event names it get_key_name, Orca 43's getKeyName)
        name = getattr(event, "get_key_name", None) or event.getKeyName
        self._write("key", name())

    def say_all(self, utterance_iterator, progress_callback):
        for context, _ in utterance_iterator:
            self._write("speak", context.utterance)

    getSpeechServer = get_speech_server
    getInfo = get_info
    speakCharacter = speak_character
    speakKeyEvent = speak_key_event
    sayAll = say_all


factory = types.ModuleType("memrelease_transcript_speech")
factory.SpeechServer = SpeechServer
sys.modules[factory.__name__] = factory
settings.speechServerFactory = factory.__name__
settings.speechFactoryModules = [factory.__name__]
settings.speechServerInfo = None
settings.enableBraille = False
settings.enableSound = False

loader = importlib.machinery.SourceFileLoader("orca_launcher", "/usr/bin/orca")
launcher = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
loader.exec_module(launcher)
launcher.otherOrcas = lambda: []
launcher.setProcessName = lambda name: False
sys.argv = ["orca"] + sys.argv[2:]
sys.exit(launcher.main())
