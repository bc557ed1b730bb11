#pragma once

#include "converter/job/stage_context.h"

namespace korvane {

class Form1;

// The worker as the stages see it: its tool runner and run log, its job row's Status column,
// its progress bar and monitors, its stop request.
class WorkerStageContext : public StageContext {
  public:
    explicit WorkerStageContext(Form1& worker) : worker_(worker) {}

    int run(const std::vector<std::string>& argv, bool errstream) override;
    int runpipe(const std::vector<std::string>& producer,
                const std::vector<std::string>& consumer) override;
    std::string runlog(bool remove) override;
    std::string runlogpath() const override;
    void status(const std::string& text) override;
    void startprogress(Monitor monitor) override;
    void endprogress(Monitor monitor) override;
    void bar(int value) override;
    bool stoprequested() const override;
    bool toolfailed() const override;
    std::string toolreason() const override;

  private:
    Form1& worker_;
};

}  // namespace korvane
