// The connections over plain TCP, compiled apart from the other kind.
#include "platform/web/server_connection.h"

namespace web::server_detail {

void startPlainConnection(Server::Impl& server, tcp::socket socket, std::string address) {
    std::make_shared<HttpConnection<beast::tcp_stream>>(server, beast::tcp_stream(std::move(socket)),
                                                        std::move(address))
        ->start();
}

}  // namespace web::server_detail
