/*
 * Forwards each stage call to the Form1 it was built on and keeps no state of its own, so
 * toolfailed() and toolreason() describe the worker's latest tool run, whichever stage started it.
 */
#include "converter/job/worker_stage_context.h"

#include "converter/job/worker.h"

namespace korvane {

int WorkerStageContext::run(const std::vector<std::string>& argv, bool errstream) {
    return worker_.ExecuteDos(argv, errstream);
}

int WorkerStageContext::runpipe(const std::vector<std::string>& producer,
                                const std::vector<std::string>& consumer) {
    return worker_.ExecutePipe(producer, consumer);
}

std::string WorkerStageContext::runlog(bool remove) {
    return worker_.readrunlog(remove);
}

std::string WorkerStageContext::runlogpath() const {
    return worker_.runLogPath();
}

void WorkerStageContext::status(const std::string& text) {
    worker_.setstatus(text);
}

void WorkerStageContext::startprogress(Monitor monitor) {
    worker_.startprogress(monitor);
}

void WorkerStageContext::endprogress(Monitor monitor) {
    worker_.endprogress(monitor);
}

void WorkerStageContext::bar(int value) {
    // Moves the bar alone, without switching a monitor on or off as startprogress() and
    // endprogress() do.
    worker_.window().setProgressValue(value);
}

bool WorkerStageContext::toolfailed() const {
    return worker_.toolfailed();
}

std::string WorkerStageContext::toolreason() const {
    return worker_.toolreason();
}

bool WorkerStageContext::stoprequested() const {
    // Only reads the flag: unlike Form1::stopped(), this does not end the job.
    return worker_.stopproc;
}

}  // namespace korvane
