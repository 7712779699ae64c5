#include "updater/UpdaterMessages.h"

#include <map>

namespace orvane::updater {

int LanguageOffset(std::u16string_view language) {
    return language == u"Eng" ? 300 : 0;
}

std::u16string UpdaterText(int id) {
    static const std::map<int, std::u16string_view> kTexts = {
        {100, u"Ulvagent 정보"},
        {101, u"Ulvagent 정보(&A)..."},
        {102, u"Ulvagent, 버전 3.0.1.1006"},
        {103, u"Windows sockets initialization failed."},
        {2607, u"굴림"},
        {2907, u"Arial"},
        {300, u"다운로드 시작 : %s\n"},
        {301, u"다운로드 실패 : %s\n"},
        {302, u"파일저장 오류 : %s\n"},
        {303, u"파일쓰기 오류\n"},
        {304, u"다운로드 완료 : %s\n"},
        {305, u"다운로드 요구 많음 : %s\n"},
        {306, u"배치 파일 생성 오류 : %s\n"},
        {307, u"배치 파일 쓰기 오류\n"},
        {308, u"업데이트 서버정보를 가져오는 동안 오류가 발생했습니다.\n"},
        {309, u"[바로 실행 하기]를 누르면 업데이트 없이 실행이 가능합니다.\n"},
        {310, u"업데이트 정보를 가져오는 동안 오류가 발생했습니다.\n"},
        {311, u"업데이터 변경여부를 확인하고 있습니다.\n"},
        {312, u"업데이터 변경요청이 많아, 잠시후 재시도 합니다.\n"},
        {313, u"업데이터 종류를 확인중입니다.\n"},
        {314, u"업데이트 서버 정보를 얻어오고 있습니다.\n"},
        {315, u"업데이트 정보를 얻어오고 있습니다.\n"},
        {316, u"업데이터를 교체하고 있습니다.\n"},
        {317, u"업데이터를 다운로드 받고 있습니다.\n"},
        {318, u"result:false\ncode:404\nmessage:URL 페이지 접근 실패"},
        {319, u"세 번 실패하여 다음 실행 때 다시 받습니다 : %s\n"},
        {320, u"잘못된 파일 경로를 건너뜁니다 : %s\n"},
        {321, u"파일 교체 실패, 다음 실행 때 다시 시도합니다 : %s\n"},
        {322, u"업데이트는 패키지 관리자를 통해 설치됩니다. 프로그램을 바로 실행합니다.\n"},
        {323, u"지난 실행이 받다 만 파일을 지우고 다시 받습니다 : %s\n"},
        {324, u"지난 실행이 받아 둔 파일로 업데이트를 마칩니다 : %s\n"},
        {325, u"업데이터가 쓴 일반 파일이 아니어서 건드리지 않습니다 : %s\n"},
        {326, u"지난 실행의 업데이터 교체가 끝나지 않아 다시 시작합니다.\n"},
        {600, u"Download start: %s\n"},
        {601, u"Download fail: %s\n"},
        {602, u"File save error  : %s\n"},
        {603, u"File write error\n"},
        {604, u"Download complete : %s\n"},
        {605, u"Many download request : %s\n"},
        {606, u"Batch file creation error : %s\n"},
        {607, u"Batch file write error \n"},
        {608, u"There was an error getting the update server information.\n"},
        {609, u"Click [Run now] to run without updating.\n"},
        {610, u"There was an error fetching update information.\n"},
        {611, u"Checking whether Updator has changed.\n"},
        {612, u"There are a lot of updater change requests, so try again later.\n"},
        {613, u"Checking the updater type.\n"},
        {614, u"Getting update server information.\n"},
        {615, u"Getting update information.\n"},
        {616, u"Replacing the updater.\n"},
        {617, u"Downloading the updater.\n"},
        {618, u"result:false\ncode:404\nmessage:URL page access failed"},
        {619, u"Failed three times, left for the next run: %s\n"},
        {620, u"Refused a file path outside the program folder: %s\n"},
        {621, u"File replace failed, tried again next run: %s\n"},
        {622, u"Updates come through the package manager; starting the program now.\n"},
        {623, u"Removed a partial download left by the last run; downloading it again: %s\n"},
        {624, u"Finishing the update with the file the last run downloaded: %s\n"},
        {625, u"Left untouched, not a regular file the updater wrote: %s\n"},
        {626, u"The last run's updater replacement did not finish; starting it again.\n"},
    };
    const auto it = kTexts.find(id);
    return it == kTexts.end() ? std::u16string() : std::u16string(it->second);
}

std::u16string FormatMessage(std::u16string_view format, std::u16string_view argument) {
    std::u16string out(format);
    const auto at = out.find(u"%s");
    if (at != std::u16string::npos)
        out.replace(at, 2, argument);
    return out;
}

}  // namespace orvane::updater
