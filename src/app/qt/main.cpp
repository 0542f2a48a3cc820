// lumora: finds the stations of the protection service and writes the one the user picks to
// Lumora.sel. It takes no arguments of its own (--help and --version are answered with one line);
// the toolkit's platform options are honoured.
#include <QApplication>
#include <QGuiApplication>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/modMain.h"
#include "app/modTerminalForm.h"
#include "app/qt/modFormChoice.h"
#include "app/qt/modQtForm.h"
#include "platform/ChildProcess.h"
#include "platform/CodePage.h"

int main(int argc, char** argv) {
    using modFormChoice::Form;
    // Answered before anything else: no display, no file, no network.
    if (const auto answer = modMain::ArgumentsAnswer(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc))) {
        std::cout << platform::TerminalText(*answer) << std::endl;
        return 0;
    }
    const auto environment = modFormChoice::ReadDisplayEnvironment(argc, argv);
    // The toolkit ends the process when it cannot reach the display it was given, so whether it
    // can is asked in a child first.
    const Form form = modFormChoice::ChooseForm(environment, [argc, argv] {
        return platform::RunInChildProcess([argc, argv] {
                   int childArgc = argc;
                   QGuiApplication probe(childArgc, argv);
                   return 0;
               }) == 0;
    });
    if (form == Form::Terminal && modFormChoice::DisplayNamed(environment))
        std::cerr << "Ricerca Server: nessuno schermo grafico disponibile, si usa il terminale." << std::endl;

    std::unique_ptr<QApplication> application;
    if (form == Form::Window) application = std::make_unique<QApplication>(argc, argv);
    modMain::UseForm(form == Form::Window ? modQtForm::Form() : modTerminalForm::Form());
    return modMain::Run();
}
