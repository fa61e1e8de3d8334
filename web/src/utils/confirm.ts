// The warning dialog titled "提示" with which pages ask before they act.
import { Modal } from '@arco-design/web-vue';

/** Asks `content` with 确定 and 取消; `onOk` or `onCancel` runs with the user's answer. */
export function confirmDialog(content: string, onOk: () => void, onCancel?: () => void) {
  Modal.warning({
    title: '提示',
    content,
    hideCancel: false,
    okText: '确定',
    cancelText: '取消',
    onOk,
    onCancel,
  });
}
