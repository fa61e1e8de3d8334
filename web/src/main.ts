// Creates the application: component library services, every icon by name,
// router and state store, then mounts it on #app.
import { createApp } from 'vue';
import { Message, Modal, Notification } from '@arco-design/web-vue';
import ArcoVueIcon from '@arco-design/web-vue/es/icon';
import '@arco-design/web-vue/es/message/style/css.js';
import '@arco-design/web-vue/es/modal/style/css.js';
import '@arco-design/web-vue/es/notification/style/css.js';
import App from './App.vue';
import router from './router';
import pinia from './store';
import { parseTime } from './utils/parseTime';
import './styles/global.css';

const app = createApp(App);
app.use(Message);
app.use(Modal);
app.use(Notification);
app.use(ArcoVueIcon);
app.config.globalProperties.parseTime = parseTime;
app.use(pinia);
app.use(router);
app.mount('#app');
