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
    """A speech server that speaks into the transcript."""

    _server = None

    @staticmethod
    def getFactoryName():
        return "transcript"

    @staticmethod
    def getSpeechServers():
        return [SpeechServer.getSpeechServer()]

    @staticmethod
    def getSpeechServer(info=None):
        if SpeechServer._server is None:
            SpeechServer._server = SpeechServer()
        return SpeechServer._server

    @staticmethod
    def shutdownActiveServers():
        pass

    def getInfo(self):
        return ["transcript", "transcript"]

    def getVoiceFamilies(self):
        return []

    def _write(self, kind, text):
        with open(TRANSCRIPT, "a", encoding="utf-8") as f:
            f.write("%7.2f %s: %s\n" % (time.monotonic() - START, kind, text.replace("\n", " ")))

    def speak(self, text=None, acss=None, interrupt=True):
        if text:
            self._write("speak", text)

    def speakCharacter(self, character, acss=None):
        self._write("char", character)

    def speakKeyEvent(self, event, acss=None):
        self._write("key", event.getKeyName())

    def sayAll(self, utteranceIterator, progressCallback):
        for context, _ in utteranceIterator:
            self._write("speak", context.utterance)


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
