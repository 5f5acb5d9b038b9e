// A download the person stopped is no failure, yet a location left without weather by it must
// say why: the program whose menu stops the downloads records when, and the next download that
// gets under way forgets it. `nvdevice status` reads it.
#pragma once

// The product key's text "YYYY/MM/DD hh:mm:ss" (UTC) of the person's last stop of a download.
#define NV_DOWNLOAD_STOPPED_BY_PERSON u"DownloadStoppedByPerson"

// Records the person's stop, when an updater download runs to be stopped.
void RecordDownloadStoppedByPerson();

// A new download is under way: the stop before it is no longer what the device holds.
void ForgetDownloadStoppedByPerson();
